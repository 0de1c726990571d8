# Configures the fixture project (a core library that reaches Qt through another library)
# and expects the refusal.
file(REMOVE_RECURSE "${WORK}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S "${FIXTURE}" -B "${WORK}" -G Ninja -DPROJECT_ROOT=${PROJECT_ROOT}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(result EQUAL 0)
  message(FATAL_ERROR "a core library linking Qt was accepted:\n${out}${err}")
endif()
if(NOT err MATCHES "The core library fixture_core links Qt6::Core")
  message(FATAL_ERROR "configuration failed for another reason:\n${err}")
endif()
