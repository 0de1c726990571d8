# Turns the language files (one "id<TAB>text" line per string) into one C++ source.
#   cmake -DSTRINGS_DIR=<folder> -DLANGUAGES=eng,deu,... -DOUTPUT=<file.cpp> -P embed_strings.cmake
# The first language is the reference. A line of another form, an identifier given twice
# and an identifier the reference lacks stop the build: at run time they would only vanish.

cmake_minimum_required(VERSION 3.25)

set(delimiter "strings_txt")
string(REPLACE "," ";" languages "${LANGUAGES}")
set(entries "")
set(reference_ids "")

foreach(language IN LISTS languages)
  set(path "${STRINGS_DIR}/${language}.txt")
  file(READ "${path}" text)
  string(REPLACE "\r" "" text "${text}")
  if(NOT text MATCHES "\n$")
    string(APPEND text "\n")
  endif()

  string(REGEX REPLACE "[0-9]+\t[^\n]*\n" "" stray "${text}")
  string(REPLACE "\n" "" stray "${stray}")
  if(NOT stray STREQUAL "")
    message(FATAL_ERROR "${path}: lines not of the form id<TAB>text (left over: '${stray}')")
  endif()
  string(FIND "${text}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${path}: contains ')${delimiter}\"', which ends the embedded text")
  endif()

  string(REGEX MATCHALL "\n[0-9]+\t" ids "\n${text}")
  string(REGEX REPLACE "[\n\t]" "" ids "${ids}")
  set(seen "")
  foreach(id IN LISTS ids)
    if(id IN_LIST seen)
      message(FATAL_ERROR "${path}: identifier ${id} given twice")
    endif()
    list(APPEND seen ${id})
    if(reference_ids AND NOT id IN_LIST reference_ids)
      message(FATAL_ERROR "${path}: identifier ${id} is not in the ${reference} file")
    endif()
  endforeach()
  if(NOT reference_ids)
    set(reference_ids "${ids}")
    set(reference "${language}")
  endif()

  string(TOUPPER "${language}" code)
  string(APPEND entries "    {\"${code}\", R\"${delimiter}(${text})${delimiter}\"},\n")
endforeach()

file(WRITE "${OUTPUT}" "\
// Generated from resources/strings/*.txt by resources/embed_strings.cmake; edit those.
#include \"resources/string_files.h\"

namespace solvikar::resources_detail {

extern const StringFile kStringFiles[] = {
${entries}};
extern const std::size_t kStringFileCount = sizeof kStringFiles / sizeof kStringFiles[0];

}  // namespace solvikar::resources_detail
")
