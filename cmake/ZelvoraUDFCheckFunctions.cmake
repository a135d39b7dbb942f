# Run by zelvora_add_udf once a library has linked:
#   cmake -DTARGET=<name> -DLIB=<file> -DFUNCTIONS=<function;...> [-DNM=<nm>]
#         -P ZelvoraUDFCheckFunctions.cmake
# Fails unless LIB exports each name in FUNCTIONS as a function. A name
# misspelled, a function without extern "C" or without default visibility
# links into a library that lacks it, and a name of data into one that a
# host crashes calling: only the host would tell. The library is removed:
# no broken file is left for a host to load, or for a later build to take as
# up to date.
cmake_minimum_required(VERSION 3.16)
include(${CMAKE_CURRENT_LIST_DIR}/ZelvoraUDFExports.cmake)

# The type letter of NAME among SYMBOLS (of zelvora_symbols), or "".
function(symbol_type symbols name variable)
  set(type "")
  foreach(symbol IN LISTS symbols)
    if(symbol MATCHES "^(.) (.*)$" AND CMAKE_MATCH_2 STREQUAL name)
      set(type ${CMAKE_MATCH_1})
      break()
    endif()
  endforeach()
  set(${variable} "${type}" PARENT_SCOPE)
endfunction()

zelvora_symbols(${LIB} exported -D)
set(symbols "")  # the whole symbol table, read once a name is not exported
set(undefined "")
set(hidden "")
set(data "")
foreach(function IN LISTS FUNCTIONS)
  symbol_type("${exported}" ${function} type)
  if(type STREQUAL "")
    if(NOT symbols)
      zelvora_symbols(${LIB} symbols)
    endif()
    symbol_type("${symbols}" ${function} type)
    if(type STREQUAL "")
      list(APPEND undefined ${function})
    elseif(type MATCHES "^[tTwWi]$")
      list(APPEND hidden ${function})
    else()
      list(APPEND data ${function})
    endif()
  elseif(NOT type MATCHES "^[TWi]$")
    list(APPEND data ${function})
  endif()
endforeach()

get_filename_component(file ${LIB} NAME)
set(faults "")
# Adds the line "<file> <verb> <names><text...>" to faults, when NAMES (a
# variable) holds any.
macro(fault names verb)
  if(NOT "${${names}}" STREQUAL "")  # a function may be called n or off
    list(JOIN ${names} ", " joined)
    string(CONCAT text ${ARGN})
    string(APPEND faults "\n${file} ${verb} ${joined}${text}")
  endif()
endmacro()
fault(undefined "does not define" ": each name in FUNCTIONS must be a "
      "function of SOURCES, declared extern \"C\"")
fault(hidden "does not export" ": SOURCES are compiled with hidden "
      "visibility, so each function in FUNCTIONS must be declared "
      "__attribute__((visibility(\"default\")))")
fault(data "defines" ", but not as a function: each name in FUNCTIONS "
      "must be a function of SOURCES")
if(faults)
  file(REMOVE ${LIB})
  message(FATAL_ERROR "zelvora_add_udf(${TARGET}):${faults}")
endif()
