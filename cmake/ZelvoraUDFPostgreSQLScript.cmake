# Run by zelvora_add_udf() for a PostgreSQL extension:
#   cmake -DNAME=<name> -DSIGNATURES=<name>.signatures -DOUTPUT=<file>
#         -P ZelvoraUDFPostgreSQLScript.cmake
# Writes the extension's install script: a CREATE FUNCTION for each line of
# SIGNATURES (ZelvoraUDFSignatures.cmake), of the SQL types that the binding
# reads and writes (udf/engines/postgresql.h), under the function's C name,
# quoted so that it stays the C name even where it is one of the grammar's
# words (trim).
cmake_minimum_required(VERSION 3.16)

# The SQL type of each kind, as an argument and as a result: an int32
# argument is a bigint that the binding checks to fit.
set(argument_string text)
set(argument_const-string text)
set(argument_int32 bigint)
set(argument_int64 bigint)
set(argument_double "double precision")
set(argument_bool boolean)
set(argument_date date)
set(argument_timestamp timestamptz)
set(result_string text)
set(result_int32 integer)
set(result_int64 bigint)
set(result_double "double precision")
set(result_bool boolean)
set(result_date date)
set(result_timestamp timestamptz)

file(STRINGS ${SIGNATURES} lines)
string(CONCAT sql "-- The functions of the extension ${NAME}, as their C++ types read.\n"
        "\\echo Use \"CREATE EXTENSION ${NAME}\" to load this file. \\quit\n")
foreach(line IN LISTS lines)
  string(REPLACE "\t" ";" fields "${line}")
  list(POP_FRONT fields function result)
  set(arguments "")
  foreach(kind IN LISTS fields)
    list(APPEND arguments "${argument_${kind}}")
  endforeach()
  list(JOIN arguments ", " arguments)
  string(APPEND sql "\nCREATE FUNCTION \"${function}\"(${arguments})\n"
         "  RETURNS ${result_${result}}\n"
         "  AS 'MODULE_PATHNAME', 'zelvora_pg_${function}'\n"
         "  LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;\n")
endforeach()
file(WRITE ${OUTPUT} "${sql}")
