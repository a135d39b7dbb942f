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
