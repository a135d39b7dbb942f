# Run by a MariaDB module's build (ZelvoraUDF_mariadb.cmake):
#   cmake -DNAME=<name> -DDIR=<folder> -DSQL_NAMES=,<function>=<SQL name>...
#         -P ZelvoraUDF_mariadb_glue.cmake
# From DIR/<name>.signatures and DIR/<name>_functions.h, writes into DIR
#   <name>_mariadb.cc   the glue: each function declared as zelvora_udf_f,
#                       the name its renamed object code has, and its
#                       entry points (udf/engines/mariadb.h)
#   <name>_mariadb.sql  a CREATE FUNCTION for each function
cmake_minimum_required(VERSION 3.16)

# A result's RETURNS; the glue's build checks it against the binding's.
set(returns_string STRING)
set(returns_date STRING)
set(returns_timestamp STRING)
set(returns_int32 INTEGER)
set(returns_int64 INTEGER)
set(returns_bool INTEGER)
set(returns_double REAL)

file(STRINGS ${DIR}/${NAME}.signatures lines)
file(READ ${DIR}/${NAME}_functions.h declarations)
string(REGEX REPLACE "extern \"C\" void ([A-Za-z0-9_]+)\\("
       "extern \"C\" void zelvora_udf_\\1(" declarations "${declarations}")
string(REPLACE "#pragma once\n" "" declarations "${declarations}")

set(entries "")
set(sql "-- The functions of ${NAME}_mariadb.so, for MariaDB: run once the\n"
        "-- module is in the server's plugin_dir.\n")
string(CONCAT sql ${sql})
foreach(line IN LISTS lines)
  string(REPLACE "\t" ";" fields "${line}")
  list(GET fields 0 function)
  list(GET fields 1 result)
  set(returns ${returns_${result}})
  string(REGEX MATCH ",${function}=([^,]*)" found "${SQL_NAMES}")
  set(sql_name ${CMAKE_MATCH_1})
  string(APPEND entries
         "ZELVORA_UDF_MARIADB(${sql_name}, zelvora_udf_${function}, ${returns})\n")
  string(APPEND sql "CREATE OR REPLACE FUNCTION ${sql_name} RETURNS ${returns}"
         " SONAME '${NAME}_mariadb.so';\n")
endforeach()

file(WRITE ${DIR}/${NAME}_mariadb.cc.new
  "// The MariaDB entry points of the functions of ${NAME}, written by the \
build.\n"
  "${declarations}\n#include \"udf/engines/mariadb.h\"\n\n${entries}")
file(WRITE ${DIR}/${NAME}_mariadb.sql.new "${sql}")
foreach(file ${NAME}_mariadb.cc ${NAME}_mariadb.sql)
  file(COPY_FILE ${DIR}/${file}.new ${DIR}/${file} ONLY_IF_DIFFERENT)
  file(REMOVE ${DIR}/${file}.new)
endforeach()
