# Builds each library of the project SOURCE, against the SDK installed in
# PREFIX, in WORK, with the GENERATOR and the compiler CXX of the caller.
# Each lacks one of its FUNCTIONS: the build must fail with a message that
# names that function alone, and fail again when run a second time.
file(REMOVE_RECURSE ${WORK})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK} -G ${GENERATOR}
          -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${PREFIX}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring ${SOURCE} failed (${rc}):\n${out}")
endif()

# Each library, and the function that it does not define.
foreach(case misspelled:ecko mangled:shout)
  string(REPLACE ":" ";" case ${case})
  list(GET case 0 target)
  list(GET case 1 missing)
  foreach(build first second)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK} --target ${target}
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    # CMake wraps its messages at spaces.
    string(REGEX REPLACE "[ \n]+" " " flat "${out}")
    if(rc EQUAL 0 OR
       NOT flat MATCHES "zelvora_add_udf\\(${target}\\): lib${target}.so does not define ${missing}:")
      message(FATAL_ERROR "${build} build of ${target} (${rc}):\n${out}")
    endif()
  endforeach()
endforeach()
