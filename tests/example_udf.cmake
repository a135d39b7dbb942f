# The SDK as its users get it. HOW=install installs the build in BUILD_DIR
# into PREFIX ($HOME/zelvora of the SDK guide, with HOME=SDK_HOME), emptied
# first. The other steps build examples/trim, whose two files the guide
# DOC shows, against PREFIX only, the way a UDF author would, from a clean
# directory WORK, then check that the library exports only trim and call it
# through the installed reference host HOST:
#   HOW=cmake       the guide's block sdk-cmake, as written, with the
#                   compiler CXX of the caller
#   HOW=pkg-config  the guide's block sdk-pkg-config, as written
include(${CMAKE_CURRENT_LIST_DIR}/doc_block.cmake)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}")
  endif()
endfunction()

if(HOW STREQUAL "install")
  file(REMOVE_RECURSE ${PREFIX})
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX})
  return()
endif()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
# The guide's files are the example's.
foreach(name trim.cc CMakeLists.txt)
  doc_block(${DOC} ${name} shown)
  file(READ ${EXAMPLE}/${name} kept)
  if(NOT shown STREQUAL kept)
    message(FATAL_ERROR "${DOC} shows a ${name} other than ${EXAMPLE}/${name}")
  endif()
  file(WRITE ${WORK}/${name} "${shown}")
endforeach()

# The guide's lines, as written, in the folder of the two files.
if(HOW STREQUAL "cmake")
  set(ENV{CXX} ${CXX})
  set(block sdk-cmake)
elseif(HOW STREQUAL "pkg-config")
  set(block sdk-pkg-config)
else()
  message(FATAL_ERROR "HOW must be install, cmake or pkg-config: '${HOW}'")
endif()
set(ENV{HOME} ${SDK_HOME})
doc_block(${DOC} ${block} lines)
execute_process(COMMAND sh -ec "${lines}" WORKING_DIRECTORY ${WORK}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the lines of ${block} failed (${rc}):\n${out}${err}")
endif()
if(HOW STREQUAL "cmake")
  # They end by calling trim on "  hello, world \n".
  if(NOT out MATCHES "\nhello, world\n$")
    message(FATAL_ERROR "the lines of ${block} did not print 'hello, world':\n${out}")
  endif()
  set(LIB ${WORK}/build/libtrim.so)
else()
  if(NOT err STREQUAL "")
    message(FATAL_ERROR "the lines of ${block} wrote to standard error:\n${err}")
  endif()
  set(LIB ${WORK}/libtrim.so)
endif()

set(EXPORTS trim)
include(${CMAKE_CURRENT_LIST_DIR}/check_exports.cmake)

# One row per case: the input line, and below, its result.
file(WRITE ${WORK}/rows.txt "  a b  \n\t x\t\n   \n\nplain\n")
set(expected "a b\nx\n\n\nplain\n")
execute_process(
  COMMAND ${HOST} --lib ${LIB} --function trim --rows
  INPUT_FILE ${WORK}/rows.txt OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out STREQUAL expected)
  message(FATAL_ERROR "trim through the host gave (${rc}):\n${out}")
endif()
