# zelvora_add_udf(<name> FUNCTIONS <function>... SOURCES <source>...)
#
# Adds lib<name>.so, a UDF library for the zelvora host engine: a shared,
# position-independent library compiled against Zelvora::sdk with hidden
# visibility, linked with -z defs (no undefined symbol left for load time)
# and a version script that exports the FUNCTIONS and nothing else. The
# build fails, and leaves no library, when one of the FUNCTIONS is not an
# exported function with C linkage.

# The check lies beside this file, in the source tree and in an installed SDK.
# A function is callable from every scope, so its path is kept where every
# scope finds it, not in a variable of the scope that included this file.
set_property(GLOBAL PROPERTY ZELVORA_UDF_CHECK
             ${CMAKE_CURRENT_LIST_DIR}/ZelvoraUDFCheckFunctions.cmake)

function(zelvora_add_udf name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "FUNCTIONS;SOURCES")
  if("${arg_FUNCTIONS}" STREQUAL "" OR "${arg_SOURCES}" STREQUAL "")
    message(FATAL_ERROR "zelvora_add_udf(${name}) needs FUNCTIONS and SOURCES")
  endif()
  add_library(${name} SHARED ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE Zelvora::sdk)
  # The version script is named to the linker by a path relative to the
  # folder it links in (the top of the build for Ninja, the target's own for
  # make), so that no character of the build's path reaches the command line:
  # gcc splits -Wl, at a comma, and CMake escapes a $ of a link option twice.
  if(CMAKE_GENERATOR MATCHES "Ninja")
    set(link_dir ${CMAKE_BINARY_DIR})
  else()
    set(link_dir ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  list(JOIN arg_FUNCTIONS "; " globals)
  file(GENERATE OUTPUT ${link_dir}/${name}.map
       CONTENT "{\n  global: ${globals};\n  local: *;\n};\n")
  target_link_options(${name} PRIVATE
    -Wl,--version-script=${name}.map -Wl,-z,defs)
  set_target_properties(${name} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${link_dir}/${name}.map)
  get_property(check GLOBAL PROPERTY ZELVORA_UDF_CHECK)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DTARGET=${name} -DLIB=$<TARGET_FILE:${name}>
            "-DFUNCTIONS=${arg_FUNCTIONS}" -DNM=${CMAKE_NM} -P ${check}
    VERBATIM)
endfunction()
