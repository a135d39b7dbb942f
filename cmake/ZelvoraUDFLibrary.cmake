# zelvora_add_udf(<name> FUNCTIONS <function>... SOURCES <source>...)
#
# Adds lib<name>.so, a UDF library for the zelvora host engine: a shared,
# position-independent library compiled against Zelvora::sdk with hidden
# visibility, linked with -z defs (no undefined symbol left for load time)
# and a version script that exports the FUNCTIONS and nothing else. The
# build fails, and leaves no library, when one of the FUNCTIONS is not
# defined with C linkage.

# The check lies beside this file, in the source tree and in an installed SDK.
set(ZELVORA_UDF_CHECK ${CMAKE_CURRENT_LIST_DIR}/ZelvoraUDFCheckFunctions.cmake)

function(zelvora_add_udf name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "FUNCTIONS;SOURCES")
  if(NOT arg_FUNCTIONS OR NOT arg_SOURCES)
    message(FATAL_ERROR "zelvora_add_udf(${name}) needs FUNCTIONS and SOURCES")
  endif()
  add_library(${name} SHARED ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE Zelvora::sdk)
  list(JOIN arg_FUNCTIONS "; " globals)
  set(exports ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
  file(GENERATE OUTPUT ${exports}
       CONTENT "{\n  global: ${globals};\n  local: *;\n};\n")
  target_link_options(${name} PRIVATE
    -Wl,--version-script=${exports} -Wl,-z,defs)
  set_target_properties(${name} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${exports})
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DTARGET=${name} -DLIB=$<TARGET_FILE:${name}>
            "-DFUNCTIONS=${arg_FUNCTIONS}" -DNM=${CMAKE_NM}
            -P ${ZELVORA_UDF_CHECK}
    VERBATIM)
endfunction()
