# Builds a UDF project against the SDK installed in PREFIX, the way its
# author would: the folder SOURCE, with the FILES (a list) added, is copied
# into WORK/source and configured in WORK/build, with the GENERATOR and the
# compiler CXX of the caller. Then either
#   LIBRARY=<file> EXPORTS=<name;...> [MODULES=<file;...>]  the build
#       succeeds, the library WORK/build/<file> exports the EXPORTS and
#       nothing else, each engine module of MODULES is built, and each
#       ctest test of CASES=<test;...> (zelvora_add_udf_tests) passes,
#       none skipped; or
#   REFUSED=<target:message|...>  each target's build fails with the message
#       "zelvora_add_udf(<target>): <message>:", and fails again when run a
#       second time (no library is left to look up to date).
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/ZelvoraUDFExports.cmake)

file(REMOVE_RECURSE "${WORK}")
file(COPY "${SOURCE}/" ${FILES} DESTINATION "${WORK}/source")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${WORK}/source -B ${WORK}/build -G ${GENERATOR}
          -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${PREFIX}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring ${WORK}/source failed (${rc}):\n${out}")
endif()

if(NOT REFUSED)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/build
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "building ${WORK}/source failed (${rc}):\n${out}")
  endif()
  zelvora_exports(${WORK}/build/${LIBRARY} names)
  if(NOT names STREQUAL EXPORTS)
    message(FATAL_ERROR "${LIBRARY} exports ${names}, not ${EXPORTS}")
  endif()
  foreach(module IN LISTS MODULES)
    if(NOT EXISTS ${WORK}/build/${module})
      message(FATAL_ERROR "the build made no ${module}:\n${out}")
    endif()
  endforeach()
  get_filename_component(bin ${CMAKE_COMMAND} DIRECTORY)
  foreach(test IN LISTS CASES)
    execute_process(COMMAND ${bin}/ctest -R "^${test}$" --output-on-failure
      WORKING_DIRECTORY ${WORK}/build
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0 OR NOT out MATCHES "${test} \\.+ +Passed")
      message(FATAL_ERROR "${test} did not pass (${rc}):\n${out}")
    endif()
  endforeach()
  return()
endif()

string(REPLACE "|" ";" refused "${REFUSED}")
foreach(case IN LISTS refused)
  string(REGEX MATCH "^([^:]+):(.*)$" case "${case}")
  set(target ${CMAKE_MATCH_1})
  set(expected "zelvora_add_udf(${target}): ${CMAKE_MATCH_2}:")
  foreach(build first second)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/build --target ${target}
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    # CMake wraps its messages at spaces.
    string(REGEX REPLACE "[ \n]+" " " flat "${out}")
    string(FIND "${flat}" "${expected}" at)
    if(rc EQUAL 0 OR at EQUAL -1)
      message(FATAL_ERROR "${build} build of ${target} (${rc}), not "
                          "'${expected}':\n${out}")
    endif()
  endforeach()
endforeach()
