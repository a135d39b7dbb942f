# Fails unless the shared library LIB defines exactly the dynamic symbols
# EXPORTS (a list, in nm's order), and nothing else.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/ZelvoraUDFExports.cmake)
zelvora_exports(${LIB} names)
if(NOT names STREQUAL EXPORTS)
  message(FATAL_ERROR "exports of ${LIB}: ${names}, expected ${EXPORTS}")
endif()
