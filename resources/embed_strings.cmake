# Turns the language files (one "id<TAB>text" line per string) into one C++ source, and
# the names file (one "id<TAB>Name" line per string) into the header of named identifiers.
#   cmake -DSTRINGS_DIR=<folder> -DLANGUAGES=eng,deu,... -DOUTPUT=<file.cpp>
#         -DIDS_OUTPUT=<string_ids.h> -P embed_strings.cmake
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

# Named identifiers: every identifier of the reference has exactly one name, and no name
# stands for an identifier the reference lacks.
file(STRINGS "${STRINGS_DIR}/names.txt" name_lines REGEX "^[0-9]")
set(enumerators "")
set(named_ids "")
foreach(line IN LISTS name_lines)
  if(NOT line MATCHES "^([0-9]+)\t([A-Za-z][A-Za-z0-9]*)$")
    message(FATAL_ERROR "${STRINGS_DIR}/names.txt: not of the form id<TAB>Name: '${line}'")
  endif()
  set(id "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")
  if(NOT id IN_LIST reference_ids)
    message(FATAL_ERROR "${STRINGS_DIR}/names.txt: identifier ${id} is not in the ${reference} file")
  endif()
  if(id IN_LIST named_ids)
    message(FATAL_ERROR "${STRINGS_DIR}/names.txt: identifier ${id} named twice")
  endif()
  list(APPEND named_ids ${id})
  string(APPEND enumerators "    kStr${name} = ${id},\n")
endforeach()
foreach(id IN LISTS reference_ids)
  if(NOT id IN_LIST named_ids)
    message(FATAL_ERROR "${STRINGS_DIR}/names.txt: identifier ${id} has no name")
  endif()
endforeach()

set(header "\
// Generated from resources/strings/names.txt by resources/embed_strings.cmake; edit that.
#pragma once

namespace solvikar {

// The identifiers of the user-interface strings, by name.
enum StringId : unsigned {
${enumerators}};

}  // namespace solvikar
")
# Rewritten only when it changes, so that a changed translation rebuilds nothing else.
set(old_header "")
if(EXISTS "${IDS_OUTPUT}")
  file(READ "${IDS_OUTPUT}" old_header)
endif()
if(NOT old_header STREQUAL header)
  file(WRITE "${IDS_OUTPUT}" "${header}")
endif()
