# Fails unless the SDK header HEADER (relative to INCLUDE_DIR) compiles on
# its own, included twice, with COMPILER at -std=STD -Wall -Wextra
# -Wpedantic, without a warning. WORK is a directory for the files.
include(${CMAKE_CURRENT_LIST_DIR}/compile_sdk.cmake)
compile_clean(${HEADER} "#include \"${HEADER}\"\n#include \"${HEADER}\"\n"
              ${HEADER})
