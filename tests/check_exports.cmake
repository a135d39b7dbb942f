# Fails unless the shared library LIB defines exactly the dynamic symbols
# EXPORTS (a list, in nm's order), and nothing else.
find_program(NM nm REQUIRED)
execute_process(COMMAND ${NM} -D --defined-only ${LIB}
  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${out}")
set(names "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.* " "" name "${line}")
  list(APPEND names ${name})
endforeach()
if(NOT names STREQUAL EXPORTS)
  message(FATAL_ERROR "exports of ${LIB}: ${names}, expected ${EXPORTS}")
endif()
