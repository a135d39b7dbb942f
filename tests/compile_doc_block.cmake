# Fails unless the C++ block NAME of the Markdown page DOC compiles as it is
# written, against the SDK headers in INCLUDE_DIR, with COMPILER at
# -std=STD -Wall -Wextra -Wpedantic, without a warning. WORK is a directory
# for the files.
include(${CMAKE_CURRENT_LIST_DIR}/compile_sdk.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/doc_block.cmake)
doc_block(${DOC} ${NAME} code)
compile_clean(doc_${NAME} "${code}" "${DOC}'s block ${NAME}")
