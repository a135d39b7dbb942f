# Fails unless the SDK header HEADER (relative to INCLUDE_DIR) compiles on
# its own, included twice, with COMPILER at -std=STD -Wall -Wextra
# -Wpedantic, without a warning. WORK is a directory for the files.
include(${CMAKE_CURRENT_LIST_DIR}/compile_sdk.cmake)
string(MAKE_C_IDENTIFIER "${HEADER}_${COMPILER}_${STD}" id)
set(source ${WORK}/${id}.cc)
file(WRITE ${source} "#include \"${HEADER}\"\n#include \"${HEADER}\"\n")
compile_sdk(${source} rc out)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "${HEADER} with ${COMPILER} -std=${STD}:\n${out}")
endif()
