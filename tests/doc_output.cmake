# A page shows what a command prints: the block NAME of the Markdown file
# DOC is the standard output of COMMAND (a list), byte for byte.
include(${CMAKE_CURRENT_LIST_DIR}/doc_block.cmake)
doc_block(${DOC} ${NAME} shown)
execute_process(COMMAND ${COMMAND} OUTPUT_VARIABLE printed
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT printed STREQUAL shown)
  message(FATAL_ERROR "${DOC} shows as '${NAME}' other than what "
                      "'${COMMAND}' prints (${rc}):\n${printed}")
endif()
