# zelvora_udf_sqlite_module(<name> <functions> <version>): the SQLite
# loadable extension <name>_sqlite.so (target <name>_sqlite) of the UDF
# library <name>, registering each of the functions under its C name
# (udf/engines/sqlite.h), with the names and defaults of its arguments in
# ARGUMENTS (function@sqlite, else function). The target's property
# ZELVORA_SQLITE_HOOKS names headers that the module's glue includes, where
# the module may specialize the binding's Accepts. Installed by default into
# ZELVORA_SQLITE_DIR under the prefix (component sqlite), where Debian's
# SQLite extensions lie. Without SQLite's headers the module is skipped with
# a message.
function(zelvora_udf_sqlite_module name functions version)
  find_path(ZELVORA_SQLITE3EXT_INCLUDE_DIR sqlite3ext.h)
  if(NOT ZELVORA_SQLITE3EXT_INCLUDE_DIR)
    message(STATUS "zelvora_add_udf(${name}): sqlite3ext.h not found, no "
                   "SQLite module (libsqlite3-dev brings it)")
    return()
  endif()

  # SQLite's entry point for a file: sqlite3_, the letters of its base name
  # after a "lib" and before the first '.', in lower case, and _init.
  string(TOLOWER "${name}_sqlite" entry)
  string(REGEX REPLACE "^lib" "" entry "${entry}")
  string(REGEX REPLACE "[^a-z]" "" entry "${entry}")
  set(entry sqlite3_${entry}_init)

  # Each function's registration; with ARGUMENTS, its arguments' SQL names
  # and their defaults' texts.
  set(arrays "")
  set(registrations "")
  foreach(function IN LISTS functions)
    zelvora_udf_arguments_of(${name} ${function} sqlite entries)
    if("${entries}" STREQUAL "")
      string(APPEND registrations
             "    zelvora::udf::sqlite::FunctionOf<&${function}>(\"${function}\"),\n")
      continue()
    endif()
    set(names "")
    set(defaults "")
    foreach(entry IN LISTS entries)
      zelvora_udf_argument("${entry}" arg_name families default has_default)
      string(APPEND names "\"${arg_name}\", ")
      if(has_default)
        zelvora_udf_c_string("${default}" default)
        string(APPEND defaults "${default}, ")
      else()
        string(APPEND defaults "nullptr, ")
      endif()
    endforeach()
    string(APPEND arrays
           "constexpr const char* k_${function}_names[] = {${names}};\n"
           "constexpr const char* k_${function}_defaults[] = {${defaults}};\n")
    string(APPEND registrations
           "    zelvora::udf::sqlite::FunctionOf<&${function}>(\"${function}\",\n"
           "        k_${function}_names, k_${function}_defaults),\n")
  endforeach()
  # The module's own headers (the target's ZELVORA_SQLITE_HOOKS), which may
  # specialize the binding's Accepts for its arguments.
  set(hooks "$<TARGET_PROPERTY:${name}_sqlite,ZELVORA_SQLITE_HOOKS>")
  set(hooks "$<$<BOOL:${hooks}>:#include \"$<JOIN:${hooks},\"\n#include \">\"\n>")
  get_property(dir GLOBAL PROPERTY ZELVORA_UDF_${name}_DIR)
  set(glue ${dir}/${name}_sqlite.cc)
  file(GENERATE OUTPUT ${glue} CONTENT
"// The SQLite module of ${name}, written by zelvora_add_udf().
#include \"udf/engines/sqlite.h\"
#include \"${name}_functions.h\"
${hooks}
SQLITE_EXTENSION_INIT1

namespace {
${arrays}constexpr zelvora::udf::sqlite::Function kFunctions[] = {
${registrations}};
}  // namespace

extern \"C\" __attribute__((visibility(\"default\"))) int ${entry}(
    sqlite3* db, char** error, const sqlite3_api_routines* api) {
  return zelvora::udf::sqlite::Register(db, error, api, kFunctions);
}
")

  zelvora_udf_add_module(${name}_sqlite ${name} SOURCES ${glue}
                         EXPORTS ${entry})
  target_include_directories(${name}_sqlite PRIVATE
                             ${ZELVORA_SQLITE3EXT_INCLUDE_DIR})
  target_link_options(${name}_sqlite PRIVATE -Wl,-z,defs)
  set(ZELVORA_SQLITE_DIR lib/sqlite3 CACHE PATH
      "Where the SQLite extension is installed, under the prefix")
  install(TARGETS ${name}_sqlite
          LIBRARY DESTINATION ${ZELVORA_SQLITE_DIR} COMPONENT sqlite)
endfunction()
