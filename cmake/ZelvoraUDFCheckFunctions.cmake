# Run by zelvora_add_udf once a library has linked:
#   cmake -DTARGET=<name> -DLIB=<file> -DFUNCTIONS=<function;...> [-DNM=<nm>]
#         -P ZelvoraUDFCheckFunctions.cmake
# Fails unless LIB defines every function in FUNCTIONS. A name misspelled,
# or a function without extern "C", links into a library that lacks it, and
# only a host that fails to resolve it would tell. The library is removed:
# no broken file is left for a host to load, or for a later build to take as
# up to date.
cmake_minimum_required(VERSION 3.16)
include(${CMAKE_CURRENT_LIST_DIR}/ZelvoraUDFExports.cmake)
zelvora_exports(${LIB} exports)
set(missing "")
foreach(function IN LISTS FUNCTIONS)
  if(NOT function IN_LIST exports)
    list(APPEND missing ${function})
  endif()
endforeach()
if(missing)
  file(REMOVE ${LIB})
  get_filename_component(file ${LIB} NAME)
  list(JOIN missing ", " missing)
  message(FATAL_ERROR "zelvora_add_udf(${TARGET}): ${file} does not define "
          "${missing}: each name in FUNCTIONS must be a function of SOURCES, "
          "declared extern \"C\"")
endif()
