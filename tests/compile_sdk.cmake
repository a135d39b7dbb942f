# compile_sdk(<source> <rc-variable> <output-variable> [<flag>...]):
# compiles source, with the flags, against the SDK headers in INCLUDE_DIR
# with COMPILER at -std=STD -Wall -Wextra -Wpedantic, into an object file
# beside it; sets the exit code and the compiler's messages.
function(compile_sdk source rc_variable output_variable)
  execute_process(
    COMMAND ${COMPILER} -std=${STD} -Wall -Wextra -Wpedantic -O2 ${ARGN}
            -I${INCLUDE_DIR} -c ${source} -o ${source}.o
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${rc_variable} ${rc} PARENT_SCOPE)
  set(${output_variable} "${out}" PARENT_SCOPE)
endfunction()

# compile_clean(<name> <code> <what>): writes code into WORK, in a file of
# the name, the compiler and the standard, and fails unless compile_sdk
# compiles it without a message; <what> names the code in the failure.
function(compile_clean name code what)
  string(MAKE_C_IDENTIFIER "${name}_${COMPILER}_${STD}" id)
  set(source ${WORK}/${id}.cc)
  file(WRITE ${source} "${code}")
  compile_sdk(${source} rc out)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
    message(FATAL_ERROR "${what} with ${COMPILER} -std=${STD}:\n${out}")
  endif()
endfunction()
