// What is json_array_sort's own in DuckDB, which the DuckDB binding calls
// (udf/engines/duckdb.h, Hooks) in the extension json_array_sort that
// zelvora_add_udf builds: the words of the 1.0.0 extension's errors, which
// name n and its value and the size of the document that memory ran out
// on, and that its results need no second check of their UTF-8.
//
//   json_array_sort: n must be from -2147483648 to 2147483647, not 4294967296
//   json_array_sort: out of memory on a document of 198000019 bytes
//
// The function set, its forms and defaults come from ARGUMENTS in the
// top-level CMakeLists.txt; docs/duckdb.md tells how to load it.
#ifndef ZELVORA_ADAPTERS_DUCKDB_JSON_ARRAY_SORT_DUCKDB_H_
#define ZELVORA_ADAPTERS_DUCKDB_JSON_ARRAY_SORT_DUCKDB_H_

#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <tuple>

#include "udf/engines/duckdb.h"

template <>
struct zelvora::udf::duckdb::Hooks<&json_array_sort>
    : DefaultHooks<&json_array_sort> {
  // A result is no worse formed than the document: a string of the
  // document that is not UTF-8, an unpaired surrogate's escape included,
  // rejects the document (tests/cases), so a VARCHAR's result is UTF-8.
  static constexpr bool kUtf8 = true;

  // n, the 4th argument, in 1.0.0's words; descending as the binding says.
  static void Refused(char* message, size_t size, const char* name,
                      size_t argument, const char* range, const char* value) {
    if (argument != 4) {
      return DefaultHooks::Refused(message, size, name, argument, range, value);
    }
    std::snprintf(message, size,
                  "%s: n must be from -2147483648 to 2147483647, not %s", name,
                  value);
  }

  static void OutOfMemory(char* message, size_t size, const char* name,
                          const Arguments& values) {
    std::snprintf(message, size,
                  "%s: out of memory on a document of %" PRIu32 " bytes", name,
                  std::get<0>(values).size_);
  }
};

#endif  // ZELVORA_ADAPTERS_DUCKDB_JSON_ARRAY_SORT_DUCKDB_H_
