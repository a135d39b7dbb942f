# The SDK as its users get it. HOW=install installs the build in BUILD_DIR
# into PREFIX, emptied first. The other steps build examples/trim (in
# EXAMPLE) against PREFIX only, the way a UDF author would, from a clean
# directory WORK, then check that the library exports only trim and call it
# through the installed reference host HOST:
#   HOW=cmake       find_package(ZelvoraUDF) with CMAKE_PREFIX_PATH=PREFIX,
#                   with the GENERATOR and the compiler CXX of the caller
#   HOW=pkg-config  the shell lines of README.md with CXX and -Werror, the
#                   .pc file looked up in PKG_CONFIG_DIR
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
if(HOW STREQUAL "cmake")
  run(${CMAKE_COMMAND} -S ${EXAMPLE} -B ${WORK} -G ${GENERATOR}
      -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${PREFIX})
  run(${CMAKE_COMMAND} --build ${WORK})
elseif(HOW STREQUAL "pkg-config")
  set(ENV{PKG_CONFIG_PATH} ${PKG_CONFIG_DIR})
  set(ENV{CXX} ${CXX})
  file(COPY ${EXAMPLE}/trim.cc DESTINATION ${WORK})
  execute_process(COMMAND sh -c [[set -e
pkg-config --exists zelvora-udf ||
  { echo "pkg-config finds no zelvora-udf in $PKG_CONFIG_PATH" >&2; exit 1; }
echo '{ global: trim; local: *; };' > trim.map
eval '"$CXX"' -std=c++17 -O2 -Wall -Wextra -Werror -fPIC -fvisibility=hidden \
    "$(pkg-config --cflags zelvora-udf)" \
    -shared trim.cc -o libtrim.so -Wl,--version-script=trim.map -Wl,-z,defs
]] WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the pkg-config build failed (${rc})")
  endif()
else()
  message(FATAL_ERROR "HOW must be install, cmake or pkg-config: '${HOW}'")
endif()

set(LIB ${WORK}/libtrim.so)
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
