// json_array_sort_sqlite: a SQLite loadable extension that offers the UDF
// json_array_sort as the SQL function
//
//   json_array_sort(json, order, column, n, desc) -> text
//
// SQLite is the host here: each call gets a ByteMemoryPool of its own, the
// UDF's result is handed to SQLite to copy, and the pool is released on
// return. The arguments become the UDF's as a SQLite user expects:
//
//   - a NULL in any argument gives NULL;
//   - json is text or a blob (its bytes as they are);
//   - order and column are text;
//   - n is an integer from -2147483648 to 2147483647, or a real or a text
//     that SQLite reads as such an integer; negative counts mean all, as the
//     UDF reads n as an unsigned 32-bit count;
//   - desc is a number, or a text that SQLite reads as one; 0 is false;
//   - anything else is an SQL error that names the argument.
//
// Load it with `.load PATH/json_array_sort_sqlite` in the sqlite3 shell, or
// sqlite3_load_extension(db, path, nullptr, &err) from a program.
#include <sqlite3ext.h>

#include <cstdint>
#include <exception>
#include <new>
#include <string_view>

#include "json_array_sort.h"
#include "udf/engines/sqlite.h"
#include "udf/zelvora_udf.h"

SQLITE_EXTENSION_INIT1

using zelvora::base::ByteMemoryPool;
using zelvora::base::StringRef;
using zelvora::base::UDFContext;
using zelvora::base::ViewOf;
using zelvora::udf::sqlite::Read;

namespace {

// The bytes of a text or blob value. SQLite limits a value to fewer than
// 2^31 bytes, so the size always fits in a StringRef.
StringRef BytesOf(sqlite3_value* v) {
  const void* data = sqlite3_value_type(v) == SQLITE_BLOB
                         ? sqlite3_value_blob(v)
                         : sqlite3_value_text(v);
  const int size = sqlite3_value_bytes(v);
  return StringRef(static_cast<uint32_t>(size), static_cast<const char*>(data));
}

// The SQL error for a bad argument.
void BadArgument(sqlite3_context* ctx, const char* message) {
  sqlite3_result_error(ctx, message, -1);
}

void JsonArraySort(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  for (int i = 0; i < argc; ++i) {
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
      sqlite3_result_null(ctx);
      return;
    }
  }
  const int json_type = sqlite3_value_type(argv[0]);
  if (json_type != SQLITE_TEXT && json_type != SQLITE_BLOB) {
    return BadArgument(ctx, "json_array_sort: json must be text or a blob");
  }
  if (sqlite3_value_type(argv[1]) != SQLITE_TEXT) {
    return BadArgument(ctx, "json_array_sort: order must be text");
  }
  if (sqlite3_value_type(argv[2]) != SQLITE_TEXT) {
    return BadArgument(ctx, "json_array_sort: column must be text");
  }
  int32_t n = 0;
  if (!Read(argv[3], &n)) {
    return BadArgument(ctx,
                       "json_array_sort: n must be an integer from "
                       "-2147483648 to 2147483647");
  }
  bool desc = false;
  if (!Read(argv[4], &desc)) {
    return BadArgument(ctx, "json_array_sort: desc must be a number");
  }
  StringRef json = BytesOf(argv[0]);
  StringRef order = BytesOf(argv[1]);
  StringRef column = BytesOf(argv[2]);

  // Exceptions must not unwind into SQLite's C frames.
  try {
    ByteMemoryPool pool(0);
    UDFContext udf_ctx{&pool, nullptr};
    StringRef out;
    json_array_sort(&udf_ctx, &json, &order, &column, n, desc, &out);
    // SQLite copies the bytes (or reports a result over its length limit)
    // before the pool goes.
    const std::string_view result = ViewOf(out);
    sqlite3_result_text64(ctx, result.data(), result.size(), SQLITE_TRANSIENT,
                          SQLITE_UTF8);
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(ctx);
  } catch (const std::exception& e) {
    sqlite3_result_error(ctx, e.what(), -1);
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int
sqlite3_jsonarraysortsqlite_init(sqlite3* db, char** error,
                                 const sqlite3_api_routines* api) {
  zelvora::udf::sqlite::TakeRoutines(api);
  (void)error;
  return sqlite3_create_function(
      db, "json_array_sort", 5,
      SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
      JsonArraySort, nullptr, nullptr);
}
