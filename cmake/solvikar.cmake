# Shared compile settings for every target of the project.

if(SOLVIKAR_SANITIZE)
  add_compile_options(-fsanitize=${SOLVIKAR_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${SOLVIKAR_SANITIZE})
endif()

# Warnings on our own code; third-party headers come in as system headers. The presets and
# CI make them errors; a packager's plain build (-DCMAKE_BUILD_TYPE=Release) does not, so a
# newer compiler's new warning cannot break a release.
option(SOLVIKAR_WERROR "Treat warnings as errors" OFF)
function(solvikar_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(SOLVIKAR_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# solvikar_library(name SOURCES ... [DEPS ...]) : one static library per subsystem folder.
function(solvikar_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  solvikar_defaults(${name})
endfunction()

# solvikar_core_library(name SOURCES ... [DEPS ...] [PRIVATE_DEPS ...]) : a library of the
# core (protocols, workers, rules), which the command-line companion and the simulator
# use too and which must stay free of Qt. solvikar_check_core_libraries(), run once every
# target exists, fails the configuration when Qt reaches a core library's link.
function(solvikar_core_library name)
  solvikar_library(${name} ${ARGN})
  set_property(GLOBAL APPEND PROPERTY SOLVIKAR_CORE_LIBRARIES ${name})
endfunction()

function(solvikar_check_core_libraries)
  get_property(cores GLOBAL PROPERTY SOLVIKAR_CORE_LIBRARIES)
  foreach(core IN LISTS cores)
    set(seen "")
    set(queue ${core})
    while(queue)
      list(POP_FRONT queue item)
      # $<LINK_ONLY:x> still links x; other generator expressions name no target.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
      if(item STREQUAL "" OR item MATCHES "^\\$<" OR item IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${item})
      if(item MATCHES "^Qt[0-9]*::")
        message(FATAL_ERROR "The core library ${core} links ${item}: Qt belongs to the user "
                            "interface libraries (the ui/ folders), never to the core.")
      endif()
      if(NOT TARGET ${item})
        continue()
      endif()
      get_target_property(aliased ${item} ALIASED_TARGET)
      if(aliased)
        list(APPEND queue ${aliased})
        continue()
      endif()
      foreach(property IN ITEMS LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        get_target_property(links ${item} ${property})
        if(links)
          list(APPEND queue ${links})
        endif()
      endforeach()
    endwhile()
  endforeach()
endfunction()

# solvikar_test(name SOURCES ... DEPS ... [RESOURCE_LOCK lock]) : a GoogleTest binary
# registered with CTest. Tests that share a fixed port name the same lock.
function(solvikar_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT;RESOURCE_LOCK" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  solvikar_defaults(${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(properties TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  if(ARG_RESOURCE_LOCK)
    list(APPEND properties RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

include(GoogleTest)
