# Fails unless COMPILER, at -std=STD, refuses every copy of a ByteMemoryPool
# or a MemoryChunk (of the SDK headers in INCLUDE_DIR) as a use of a copy
# that the class deletes. A copy would free the chunks twice. Each case also
# compiles with -DWITHOUT_COPY, which leaves the copy out and must build
# without a warning: so the error is the copy's own. WORK is a directory
# for the files.
include(${CMAKE_CURRENT_LIST_DIR}/compile_sdk.cmake)
set(construct "T copy(from)")
set(assign "to = from")
foreach(class ByteMemoryPool MemoryChunk)
  foreach(copy construct assign)
    string(MAKE_C_IDENTIFIER "copy_${class}_${copy}_${COMPILER}_${STD}" id)
    set(source ${WORK}/${id}.cc)
    file(WRITE ${source} "#include \"base/mem_pool.h\"

using T = zelvora::base::${class};

void Copy(T& to, const T& from) {
  (void)to;
  (void)from;
#ifndef WITHOUT_COPY
  ${${copy}};
#endif
}
")
    compile_sdk(${source} rc out -DWITHOUT_COPY)
    if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
      message(FATAL_ERROR "${source} without the copy, with ${COMPILER} "
              "-std=${STD}:\n${out}")
    endif()
    # An implicitly deleted copy is no refusal of the class's own: the
    # const member of MemoryChunk already rules out its assignment.
    compile_sdk(${source} rc out)
    if(rc EQUAL 0 OR NOT out MATCHES "deleted" OR out MATCHES "implicitly")
      message(FATAL_ERROR "${COMPILER} -std=${STD} does not refuse "
              "'${${copy}}' of ${class} as deleted (${rc}):\n${out}")
    endif()
  endforeach()
endforeach()
