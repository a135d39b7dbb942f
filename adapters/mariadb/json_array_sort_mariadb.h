// json_array_sort's own part of its MariaDB module, json_array_sort_mariadb.so,
// which the SDK's MariaDB binding makes (udf/engines/mariadb.h) and whose
// glue includes this header (HOOKS in CMakeLists.txt). The module offers
//
//   json_array_sort(json_array, sort_field, value_field, n, descending)
//     -> a binary string
//
// with the binding's reading of each argument: a NULL in any gives NULL;
// json_array, sort_field and value_field are strings, their bytes as they
// are (the document must be UTF-8 to be read as JSON); n is a number,
// rounded to an integer as the server rounds it (2.0 is 2), or a string
// holding an integer ('2'), from -2147483648 to 2147483647, negative meaning
// all; descending is a number or a string holding an integer, 0 false; text
// that is not a JSON array gives ''. A wrong count or type of argument fails
// _init; a bad n or descending, running out of memory or any other failure
// is an SQL error naming json_array_sort that ends the statement.
//
// Load it, once the module is in the server's plugin_dir, with
//   CREATE FUNCTION json_array_sort RETURNS STRING
//     SONAME 'json_array_sort_mariadb.so';
#ifndef ZELVORA_ADAPTERS_MARIADB_JSON_ARRAY_SORT_MARIADB_H_
#define ZELVORA_ADAPTERS_MARIADB_JSON_ARRAY_SORT_MARIADB_H_

#include "udf/engines/mariadb.h"

namespace zelvora {
namespace udf {
namespace mariadb {
namespace hooks {

struct json_array_sort : Hooks {
  static constexpr unsigned kJsonArray = 0;
  static constexpr unsigned kDescending = 4;

  // The result is never longer than the document: each value loses at
  // least its quotes.
  static void Init(UDF_INIT* initid, const UDF_ARGS* args) {
    initid->max_length = args->lengths[kJsonArray];
  }

  // descending is any integer, 0 false: its error says no more.
  static const char* Takes(unsigned i) {
    return i == kDescending ? "an integer" : nullptr;
  }

  // The size of the document, which what the call takes grows with.
  static void OutOfMemory(const char* name, const UDF_ARGS* args) {
    my_printf_error(ER_OUTOFMEMORY,
                    "%s: out of memory on a document of %lu bytes", 0, name,
                    args->lengths[kJsonArray]);
  }
};

}  // namespace hooks
}  // namespace mariadb
}  // namespace udf
}  // namespace zelvora

#endif  // ZELVORA_ADAPTERS_MARIADB_JSON_ARRAY_SORT_MARIADB_H_
