# Run by zelvora_add_udf() for a library with ENGINES:
#   cmake -DNAME=<name> -DFUNCTIONS=<function;...> -DOBJECTS=<object;...>
#         -DOBJCOPY=<objcopy> -DDIR=<folder> -P ZelvoraUDFSignatures.cmake
# Reads the signature lines that ZELVORA_UDF_DESCRIBE wrote into the
# section .zelvora_udf of the OBJECTS, and writes into DIR
#   <name>.signatures   one line per function, in the order of FUNCTIONS:
#                       its name, its result's kind and its arguments' kinds,
#                       separated by tabs (udf/bindings/signature.h)
#   <name>_functions.h  the declaration of each function, for the modules
#   <name>_signatures.cc  the lines as the library's section .zelvora_udf,
#                       where a host reads them (no symbol is exported)
# Fails, naming the function and the parameter, when a parameter has a type
# that the bindings do not take.
cmake_minimum_required(VERSION 3.16)

set(lines "")
foreach(object IN LISTS OBJECTS)
  set(section ${DIR}/section.txt)
  execute_process(COMMAND ${OBJCOPY} -O binary --only-section=.zelvora_udf
                          ${object} ${section}
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objcopy failed on ${object}:\n${err}")
  endif()
  # A line per function; the bytes that align one line after another are
  # 0s, which file(STRINGS) drops.
  file(STRINGS ${section} found)
  list(APPEND lines ${found})
endforeach()

set(types_string "zelvora::base::StringRef*")
set(types_const-string "const zelvora::base::StringRef*")
set(types_int32 "int32_t")
set(types_int64 "int64_t")
set(types_double "double")
set(types_bool "bool")
set(types_date "zelvora::base::Date")
set(types_timestamp "zelvora::base::Timestamp")

set(signatures "")
set(declarations "")
set(faults "")
foreach(function IN LISTS FUNCTIONS)
  set(kinds "")
  foreach(line IN LISTS lines)
    string(REPLACE "\t" ";" fields "${line}")
    list(GET fields 0 first)
    if(first STREQUAL function)
      set(kinds "${fields}")
      list(REMOVE_AT kinds 0)
      break()
    endif()
  endforeach()
  if("${kinds}" STREQUAL "")
    message(FATAL_ERROR "zelvora_add_udf(${NAME}): no signature of ${function}")
  endif()
  list(GET kinds 0 result)
  set(parameters "zelvora::base::UDFContext* ctx")
  set(position 0)
  list(LENGTH kinds count)
  foreach(kind IN LISTS kinds)
    math(EXPR position "${position} + 1")
    if(position EQUAL 1)
      continue()
    endif()
    math(EXPR argument "${position} - 1")
    if(kind STREQUAL "?" OR NOT DEFINED types_${kind})
      list(APPEND faults "${function}: parameter ${argument} after ctx has a type that no engine binding takes")
    endif()
    string(APPEND parameters ", ${types_${kind}} arg${argument}")
  endforeach()
  if(result STREQUAL "?")
    list(APPEND faults "${function}: its result has a type that no engine binding takes")
  endif()
  string(REPLACE "*" "" result_type "${types_${result}}")
  string(APPEND parameters ", ${result_type}* out")
  string(REPLACE ";" "\t" line "${function};${kinds}")
  string(APPEND signatures "${line}\n")
  string(APPEND declarations "extern \"C\" void ${function}(${parameters});\n")
endforeach()
# ARGUMENTS (<name>.arguments): a name per argument, a family only for a
# string, a default that reads as its kind.
set(defaults_int32 "^[-+]?[0-9]+$")
set(defaults_int64 "^[-+]?[0-9]+$")
set(defaults_double "^[-+]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][-+]?[0-9]+)?$")
set(defaults_bool "^(0|1|true|false)$")
set(defaults_date "^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
set(defaults_timestamp "^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]([ T].*)?$")
set(defaults_string "")
set(defaults_const-string "")
if(EXISTS ${DIR}/${NAME}.arguments)
  file(STRINGS ${DIR}/${NAME}.arguments argument_lines)
endif()
foreach(line IN LISTS argument_lines)
  string(REPLACE "\t" ";" entries "${line}")
  list(POP_FRONT entries key)
  string(REGEX REPLACE "@.*" "" function "${key}")
  string(REGEX MATCH "(^|\n)${function}\t[^\n]*" signature "\n${signatures}")
  string(STRIP "${signature}" signature)
  string(REPLACE "\t" ";" kinds "${signature}")
  list(REMOVE_AT kinds 0 1)
  list(LENGTH kinds want)
  list(LENGTH entries have)
  if(NOT want EQUAL have)
    list(APPEND faults "${function}: ARGUMENTS names ${have} arguments, the function takes ${want}")
    continue()
  endif()
  foreach(kind entry IN ZIP_LISTS kinds entries)
    if(entry MATCHES "^([^:=]+)(:([^=]*))?(=(.*))?$")
      set(argument ${CMAKE_MATCH_1})
      set(families "${CMAKE_MATCH_2}")
      set(has_default "${CMAKE_MATCH_4}")
      set(default "${CMAKE_MATCH_5}")
      if(NOT families STREQUAL "" AND NOT kind MATCHES "string$")
        list(APPEND faults "${function}: argument ${argument} is no string, so it takes no family")
      endif()
      if(NOT has_default STREQUAL "" AND NOT default MATCHES "${defaults_${kind}}")
        list(APPEND faults "${function}: the default of argument ${argument}, '${default}', is no ${kind}")
      endif()
    endif()
  endforeach()
endforeach()

if(NOT faults STREQUAL "")
  list(JOIN faults ", " faults)
  message(FATAL_ERROR "zelvora_add_udf(${NAME}): ${faults}: a UDF takes "
    "UDFContext* first, then StringRef* (or const StringRef*), int32_t, "
    "int64_t, double, bool, Date or Timestamp arguments, and last a pointer "
    "to its result: StringRef, int32_t, int64_t, double, bool, Date or "
    "Timestamp.")
endif()

file(WRITE ${DIR}/${NAME}.signatures.new "${signatures}")
file(WRITE ${DIR}/${NAME}_functions.h.new
  "// The functions of ${NAME}, declared as their signatures read.\n"
  "#pragma once\n#include <cstdint>\n#include \"base/type.h\"\n"
  "#include \"udf/zelvora_udf.h\"\n\n${declarations}")
string(REPLACE "\t" "\\t" escaped "${signatures}")
string(REPLACE "\n" "\\n\"\n    \"" escaped "${escaped}")
file(WRITE ${DIR}/${NAME}_signatures.cc.new
  "// The signatures of ${NAME}'s functions, for a host to read.\n"
  "__attribute__((used, section(\".zelvora_udf\"))) static const char\n"
  "    zelvora_udf_signatures[] =\n    \"${escaped}\";\n")
# Unchanged files keep their time, so that the modules are not rebuilt.
foreach(file ${NAME}.signatures ${NAME}_functions.h ${NAME}_signatures.cc)
  file(COPY_FILE ${DIR}/${file}.new ${DIR}/${file} ONLY_IF_DIFFERENT)
  file(REMOVE ${DIR}/${file}.new)
endforeach()
