// What json_array_sort's SQLite module (json_array_sort_sqlite.so, made by
// the SQLite binding, udf/engines/sqlite.h) takes beyond the binding's
// readers, as the extension always has:
//
//   json_array_sort(json, order, column, n, desc) -> text
//
//   - json is TEXT or a BLOB (its bytes as they are), not a number;
//   - order and column are TEXT, so that a key given as a number or a blob
//     is an error rather than a lookup of its text;
//   - n and desc are read by the binding: n an integer from -2147483648 to
//     2147483647, or a REAL or TEXT that reads as one (negative means all);
//     desc a number, or a TEXT that reads as one, 0 false.
//
// Load it with `.load PATH/json_array_sort_sqlite` in the sqlite3 shell, or
// sqlite3_load_extension(db, path, nullptr, &err) from a program.
#ifndef ADAPTERS_SQLITE_JSON_ARRAY_SORT_ACCEPTS_H_
#define ADAPTERS_SQLITE_JSON_ARRAY_SORT_ACCEPTS_H_

#include "json_array_sort_functions.h"
#include "udf/engines/sqlite.h"

namespace zelvora {
namespace udf {
namespace sqlite {

template <>
struct Accepts<&json_array_sort, 0> {
  static constexpr const char* kExpected = "text or a blob";
  static bool Value(sqlite3_value* v) {
    const int type = sqlite3_value_type(v);
    return type == SQLITE_TEXT || type == SQLITE_BLOB;
  }
};

// order and column.
struct AcceptsText {
  static constexpr const char* kExpected = "text";
  static bool Value(sqlite3_value* v) {
    return sqlite3_value_type(v) == SQLITE_TEXT;
  }
};
template <>
struct Accepts<&json_array_sort, 1> : AcceptsText {};
template <>
struct Accepts<&json_array_sort, 2> : AcceptsText {};

}  // namespace sqlite
}  // namespace udf
}  // namespace zelvora

#endif  // ADAPTERS_SQLITE_JSON_ARRAY_SORT_ACCEPTS_H_
