// json_array_sort_mariadb: a MariaDB (and MySQL) UDF module that offers the
// UDF json_array_sort as the SQL function
//
//   json_array_sort(json_array, sort_field, value_field, n, descending)
//     -> a binary string
//
// MariaDB is the host here. _init checks the arguments and keeps a
// ByteMemoryPool in initid->ptr; each row resets it and calls the function,
// whose result the server reads from the pool until the next row; _deinit
// frees it. The arguments become the UDF's as a MariaDB user expects:
//
//   - a NULL in any argument gives NULL;
//   - json_array, sort_field and value_field are strings, their bytes as
//     they are (the document must be UTF-8 to be read as JSON);
//   - n is a number, rounded to an integer as the server rounds it (2.0 is
//     2), unsigned ones too, or a string holding an integer ('2') in digits
//     of one byte each (not UTF-16 or UTF-32); from -2147483648 to
//     2147483647, negative means all, as the UDF reads n as an unsigned
//     32-bit count;
//   - descending is a number or a string holding an integer: 0 is false;
//   - text that is not a JSON array gives '';
//   - a wrong count or type of argument fails _init with a short message; a
//     bad n or descending, running out of memory, or any other failure of
//     the function is an SQL error naming json_array_sort that ends the
//     statement.
//
// Load it, once the module is in the server's plugin_dir, with
//   CREATE FUNCTION json_array_sort RETURNS STRING
//     SONAME 'json_array_sort_mariadb.so';
#include <cstdint>
#include <cstdio>
#include <new>

#include "base/mem_pool.h"
#include "base/string_ref.h"
#include "function_call.h"
#include "udf/engines/mariadb.h"

// The server's UDF records, and its error functions, which the server
// binds when it loads the module.
#include <mysql.h>
#include <mysql/service_my_print_error.h>
#include <mysqld_error.h>

using zelvora::base::ByteMemoryPool;
using zelvora::base::StringRef;
using zelvora::mariadb::Outcome;
using zelvora::mariadb::SortRow;
using zelvora::udf::mariadb::ReadInteger;

namespace {

enum Argument { kJsonArray, kSortField, kValueField, kCount, kDescending };
constexpr unsigned kArguments = 5;
constexpr const char* kNames[kArguments] = {"json_array", "sort_field",
                                            "value_field", "n", "descending"};
// The room that the server gives _init for its message.
constexpr size_t kMessageSize = 80;

StringRef BytesOf(const UDF_ARGS* args, unsigned i) {
  return StringRef(static_cast<uint32_t>(args->lengths[i]), args->args[i]);
}

// The SQL error that ends the statement, and the row's NULL.
char* Fail(char* is_null, char* error, unsigned code, const char* format,
           unsigned long value = 0) {
  my_printf_error(code, format, 0, value);
  *is_null = 1;
  *error = 1;
  return nullptr;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) my_bool json_array_sort_init(
    UDF_INIT* initid, UDF_ARGS* args, char* message) {
  if (args->arg_count != kArguments) {
    std::snprintf(message, kMessageSize,
                  "takes 5 arguments: json_array, sort_field, value_field, "
                  "n, descending");
    return 1;
  }
  for (unsigned i = kJsonArray; i <= kValueField; ++i) {
    if (args->arg_type[i] != STRING_RESULT) {
      std::snprintf(message, kMessageSize, "%s must be a string", kNames[i]);
      return 1;
    }
  }
  // A string count or flag is read by the module, which refuses what is no
  // integer; the server would make 0 of it with only a warning. The count
  // comes as a double, or as the text of a decimal, which keep its sign and
  // size: the server's integer of an unsigned 2^64 - 1 would be -1. The
  // flag, only zero or not, comes as the server's integer.
  for (unsigned i = kCount; i <= kDescending; ++i) {
    switch (args->arg_type[i]) {
      case STRING_RESULT:
        break;
      case INT_RESULT:
      case REAL_RESULT:
        args->arg_type[i] = i == kCount ? REAL_RESULT : INT_RESULT;
        break;
      case DECIMAL_RESULT:
        args->arg_type[i] = i == kCount ? DECIMAL_RESULT : INT_RESULT;
        break;
      default:
        std::snprintf(message, kMessageSize, "%s must be a number", kNames[i]);
        return 1;
    }
  }
  ByteMemoryPool* pool = new (std::nothrow) ByteMemoryPool(0);
  if (pool == nullptr) {
    std::snprintf(message, kMessageSize, "out of memory");
    return 1;
  }
  initid->ptr = reinterpret_cast<char*>(pool);
  initid->maybe_null = 1;
  // The result is never longer than the document: each value loses at
  // least its quotes.
  initid->max_length = args->lengths[kJsonArray];
  return 0;
}

__attribute__((visibility("default"))) void json_array_sort_deinit(
    UDF_INIT* initid) {
  delete reinterpret_cast<ByteMemoryPool*>(initid->ptr);
}

__attribute__((visibility("default"))) char* json_array_sort(
    UDF_INIT* initid, UDF_ARGS* args, char* result, unsigned long* length,
    char* is_null, char* error) {
  for (unsigned i = 0; i < kArguments; ++i) {
    if (args->args[i] == nullptr) {
      *is_null = 1;
      return nullptr;
    }
  }
  int64_t n = 0;
  if (!ReadInteger(args, kCount, &n) || n < INT32_MIN || n > INT32_MAX) {
    return Fail(is_null, error, ER_WRONG_ARGUMENTS,
                "json_array_sort: n must be an integer from -2147483648 to "
                "2147483647");
  }
  int64_t descending = 0;
  if (!ReadInteger(args, kDescending, &descending)) {
    return Fail(is_null, error, ER_WRONG_ARGUMENTS,
                "json_array_sort: descending must be an integer");
  }
  for (unsigned i = kJsonArray; i <= kValueField; ++i) {
    if (args->lengths[i] > UINT32_MAX) {
      return Fail(is_null, error, ER_WRONG_ARGUMENTS,
                  "json_array_sort: an argument is over 4294967295 bytes");
    }
  }
  StringRef out(0, result);
  switch (SortRow(reinterpret_cast<ByteMemoryPool*>(initid->ptr),
                  BytesOf(args, kJsonArray), BytesOf(args, kSortField),
                  BytesOf(args, kValueField), static_cast<int32_t>(n),
                  descending != 0, &out)) {
    case Outcome::kResult:
      *length = out.size_;
      return const_cast<char*>(out.data_);
    case Outcome::kOutOfMemory:
      return Fail(is_null, error, ER_OUTOFMEMORY,
                  "json_array_sort: out of memory on a document of %lu bytes",
                  args->lengths[kJsonArray]);
    case Outcome::kFailed:
      break;
  }
  return Fail(is_null, error, ER_UNKNOWN_ERROR,
              "json_array_sort: the function failed");
}

}  // extern "C"
