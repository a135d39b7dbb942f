// The MariaDB binding: any UDF of the SDK as a MariaDB (and MySQL) UDF, the
// server's functions name_init, name and name_deinit, written for a UDF f by
//
//   ZELVORA_UDF_MARIADB(name, f, STRING | INTEGER | REAL)
//   ZELVORA_UDF_MARIADB_DESCRIBED(name, f, STRING | INTEGER | REAL, D)
//
// in a translation unit that declares f under a C name other than name (the
// server looks the row function up by the SQL name; zelvora_add_udf()'s
// mariadb module renames each UDF for this). The third argument is the
// RETURNS of the function's CREATE FUNCTION, which must be the one below for
// f's result; the build fails otherwise. D, a struct derived from
// Description, tells what zelvora_add_udf() knows of f besides its type:
// its arguments' names (ARGUMENTS), which _init's messages and the rows'
// errors then use in place of "argument N"; their defaults, which make the
// trailing arguments optional (_init takes from the count of those without
// one to all, and a row reads each one left out from its default's text,
// udf/bindings/arguments.h); and the module's Hooks (HOOKS).
//
//   SDK type   argument (what _init accepts)              result
//   StringRef  a string, its bytes as they are            STRING, bytes
//   int32_t    an integer, a DECIMAL rounded half away    INTEGER
//              from zero, a REAL rounded to the nearest
//              (half to even), or a string that holds an
//              integer; -2147483648 to 2147483647
//   int64_t    the same; -2^63 to 2^63 - 1 (an unsigned   INTEGER
//              BIGINT above it is an error, not wrapped)
//   double     a number, or a string that holds one       REAL (finite)
//   bool       a number (0 false) or a string that holds  INTEGER, 0 or 1
//              an integer
//   Date       a DATE, or a string 'YYYY-MM-DD', years    STRING
//              1 to 9999                                  'YYYY-MM-DD'
//   Timestamp  a DATETIME or TIMESTAMP (as the session's  STRING 'YYYY-MM-DD
//              time zone writes it, read as UTC), a DATE  HH:MM:SS[.ffffff]'
//              or such a string, from 1970 to 9999
//
// As the server's own UDFs do: _init checks the count of arguments and
// their types and fails with a short message; a NULL in any argument gives
// NULL, the UDF not called; a value that the UDF's type cannot hold, a
// result that the server's cannot, running out of memory (ER_OUTOFMEMORY)
// and any other failure of the UDF are SQL errors naming the function, which
// end the statement. No exception leaves the binding. Each call has a pool
// of its own, made in _init, reset before each row and freed in _deinit: a
// string result stays in it until the next row. A call is one statement's in
// one thread, so calls of many sessions at once share nothing.
//
// Needs the server's headers (libmariadbd-dev's mariadb/server) on the
// include path, and the server's my_printf_error bound at load time.
#ifndef ZELVORA_UDF_ENGINES_MARIADB_H_
#define ZELVORA_UDF_ENGINES_MARIADB_H_

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include "base/mem_pool.h"
#include "base/string_ref.h"
#include "base/type.h"
#include "udf/bindings/arguments.h"
#include "udf/bindings/signature.h"
#include "udf/bindings/values.h"
#include "udf/zelvora_udf.h"

// The server's UDF records and error functions.
#include <mysql.h>
#include <mysql/service_my_print_error.h>
#include <mysqld_error.h>

namespace zelvora {
namespace udf {
namespace mariadb {

// What a row function returns, as CREATE FUNCTION ... RETURNS names it.
enum class Returns { STRING, INTEGER, REAL };

constexpr Returns ReturnsOf(Kind kind) {
  switch (kind) {
    case Kind::kInt32:
    case Kind::kInt64:
    case Kind::kBool:
      return Returns::INTEGER;
    case Kind::kDouble:
      return Returns::REAL;
    default:
      return Returns::STRING;
  }
}

// What a module may change for a function of its own: a header named in
// HOOKS defines zelvora::udf::mariadb::hooks::<function>, derived from
// Hooks, whose static members hide those they change.
struct Hooks {
  // Once _init has accepted the arguments and set initid up: may set more
  // of it (a string result's max_length, for one).
  static void Init(UDF_INIT*, const UDF_ARGS*) {}
  // The values that argument i takes, as the error of a row whose argument
  // i its kind cannot hold states them; null for the binding's.
  static const char* Takes(unsigned) { return nullptr; }
  // The message of ER_OUTOFMEMORY, for a row that ran out of memory.
  static void OutOfMemory(const char* name, const UDF_ARGS*) {
    my_printf_error(ER_OUTOFMEMORY, "%s: out of memory", 0, name);
  }
};

// What the glue tells of a function besides its type: the SQL names of its
// arguments (an array of one per argument, or none), the text of each
// argument's default (an array of one per argument, null for an argument
// without, or none) and the module's hooks.
struct Description {
  static constexpr const char* const* kNames = nullptr;
  static constexpr const char* const* kDefaults = nullptr;
  using Hooks = mariadb::Hooks;
};

namespace internal {
inline std::string_view TextOf(const UDF_ARGS* args, unsigned i) {
  return std::string_view(args->args[i], args->lengths[i]);
}
}  // namespace internal

// Reads an integer written in decimal with an optional sign, as the whole
// of text: with fraction also digits after a '.', rounded half away from
// zero as the server rounds a decimal to an integer. False when the text is
// no such number or its integer lies outside the range of int64_t.
inline bool ParseInteger(std::string_view text, bool fraction, int64_t* value) {
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++i;
  if (i == text.size()) return false;
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t magnitude = 0;
  for (; i < text.size() && !(fraction && text[i] == '.'); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    const auto digit = static_cast<uint64_t>(text[i] - '0');
    if (magnitude > (limit - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  if (i < text.size()) {  // at the '.'
    const size_t first = ++i;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
    }
    if (text[first] >= '5') {
      if (magnitude == limit) return false;
      ++magnitude;
    }
  }
  *value = negative ? static_cast<int64_t>(0 - magnitude)
                    : static_cast<int64_t>(magnitude);
  return true;
}

// Reads argument i as an integer, of the arg_type that _init set: a double
// (rounded to the nearest integer, at a half to the even one, as the server
// rounds one), the server's integer, the text of a decimal, or a string
// that holds an integer. False when it is none, or outside int64_t.
inline bool ReadInteger(const UDF_ARGS* args, unsigned i, int64_t* value) {
  switch (args->arg_type[i]) {
    case REAL_RESULT: {
      const double real =
          std::nearbyint(*reinterpret_cast<const double*>(args->args[i]));
      if (!(real >= -0x1p63 && real < 0x1p63)) return false;
      *value = static_cast<int64_t>(real);
      return true;
    }
    case INT_RESULT:
      *value = *reinterpret_cast<const long long*>(args->args[i]);
      return true;
    case DECIMAL_RESULT:
      return ParseInteger(internal::TextOf(args, i), true, value);
    default:
      return ParseInteger(internal::TextOf(args, i), false, value);
  }
}

namespace internal {

// The room that the server's error message of a failed _init shows.
constexpr size_t kMessageSize = 80;
// A REAL result's decimals that the server reads as "not fixed" (the
// server's NOT_FIXED_DEC), so that it writes a double as it is.
constexpr unsigned kNotFixedDecimals = 31;

// An argument's kind as an _init message names it, and as a row's error
// states the values it takes.
constexpr const char* ClassOf(Kind kind) {
  switch (kind) {
    case Kind::kString:
      return "a string";
    case Kind::kInt32:
    case Kind::kInt64:
    case Kind::kBool:
      return "an integer";
    case Kind::kDouble:
      return "a number";
    case Kind::kDate:
      return "a date";
    case Kind::kTimestamp:
      return "a timestamp";
  }
  return "";
}

constexpr const char* RangeOf(Kind kind) {
  switch (kind) {
    case Kind::kInt32:
      return "an integer from -2147483648 to 2147483647";
    case Kind::kInt64:
      return "an integer from -9223372036854775808 to 9223372036854775807";
    case Kind::kDouble:
      return "a finite number";
    case Kind::kDate:
      return "a date from 0001-01-01 to 9999-12-31";
    case Kind::kTimestamp:
      return "a timestamp from 1970-01-01 00:00:00 to 9999-12-31 23:59:59";
    case Kind::kBool:
      return "an integer, 0 for false";
    case Kind::kString:
      return "a string of at most 4294967295 bytes";
  }
  return "";
}

// The arg_type that _init asks the server for, for an argument of kind
// that the server would pass as type; false for a type the kind refuses.
// An integer comes as a double (int32: exact in its range) or as the text
// of a decimal (int64, and any DECIMAL), which keep its sign and size where
// the server's integer would make -1 of an unsigned 2^64 - 1; a string
// holding a number is read here, where the server would make 0 of any
// other text with only a warning.
inline bool Coerce(Kind kind, Item_result* type) {
  const Item_result given = *type == TIME_RESULT ? STRING_RESULT : *type;
  const bool number =
      given == INT_RESULT || given == REAL_RESULT || given == DECIMAL_RESULT;
  switch (kind) {
    case Kind::kString:
    case Kind::kDate:
    case Kind::kTimestamp:
      *type = STRING_RESULT;
      return given == STRING_RESULT;
    case Kind::kInt32:
    case Kind::kInt64:
      if (given == INT_RESULT) {
        *type = kind == Kind::kInt32 ? REAL_RESULT : DECIMAL_RESULT;
        return true;
      }
      return number || given == STRING_RESULT;
    case Kind::kDouble:
      if (number) *type = REAL_RESULT;
      return number || given == STRING_RESULT;
    case Kind::kBool:
      if (number) *type = INT_RESULT;
      return number || given == STRING_RESULT;
  }
  return false;
}

inline bool ReadDouble(const UDF_ARGS* args, unsigned i, double* value) {
  if (args->arg_type[i] == REAL_RESULT) {
    *value = *reinterpret_cast<const double*>(args->args[i]);
  } else {
    std::string_view text = TextOf(args, i);
    // from_chars takes a '-' but no '+'.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-') {
      text.remove_prefix(1);
    }
    const char* end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data(), end, *value);
    if (ec != std::errc() || at != end) return false;
  }
  return std::isfinite(*value);
}

// Reads argument i into the value of an argument of kind K.
template <Kind K, typename Value>
bool Read(const UDF_ARGS* args, unsigned i, Value* value) {
  if constexpr (K == Kind::kString) {
    if (args->lengths[i] > UINT32_MAX) return false;
    *value =
        base::StringRef(static_cast<uint32_t>(args->lengths[i]), args->args[i]);
    return true;
  } else if constexpr (K == Kind::kDouble) {
    return ReadDouble(args, i, value);
  } else if constexpr (K == Kind::kDate) {
    return ParseDate(TextOf(args, i), value);
  } else if constexpr (K == Kind::kTimestamp) {
    return ParseTimestamp(TextOf(args, i), value);
  } else {
    int64_t integer = 0;
    if (!ReadInteger(args, i, &integer)) return false;
    if constexpr (K == Kind::kInt32) {
      if (integer < INT32_MIN || integer > INT32_MAX) return false;
    }
    *value = static_cast<Value>(integer);
    return true;
  }
}

// The SQL error that ends the statement.
template <typename... Values>
void Fail(char* error, unsigned code, const char* format, Values... values) {
  my_printf_error(code, format, 0, values...);
  *error = 1;
}

// The count of arguments that a call must give: those before the first
// with a default.
template <typename D>
constexpr unsigned Required(unsigned arguments) {
  unsigned i = 0;
  if constexpr (D::kDefaults != nullptr) {
    while (i < arguments && D::kDefaults[i] == nullptr) ++i;
  } else {
    i = arguments;
  }
  return i;
}

// Argument i as messages name it: its SQL name (its first 39 bytes), else
// "argument <i + 1>".
template <typename D>
struct ArgumentName {
  explicit ArgumentName(unsigned i) {
    if constexpr (D::kNames != nullptr) {
      std::snprintf(text, sizeof text, "%s", D::kNames[i]);
    } else {
      std::snprintf(text, sizeof text, "argument %u", i + 1);
    }
  }
  char text[40];
};

// _init's message for a wrong count: the counts it takes, and the
// arguments' names where they are known.
template <typename D>
void CountMessage(unsigned arguments, char* message) {
  const unsigned required = Required<D>(arguments);
  int at = required == arguments
               ? std::snprintf(message, kMessageSize, "takes %u argument%s",
                               arguments, arguments == 1 ? "" : "s")
               : std::snprintf(message, kMessageSize,
                               "takes %u to %u arguments", required, arguments);
  if constexpr (D::kNames != nullptr) {
    for (unsigned i = 0; i < arguments && at < int{kMessageSize}; ++i) {
      at += std::snprintf(message + at, kMessageSize - at, "%s%s",
                          i == 0 ? ": " : ", ", D::kNames[i]);
    }
  }
}

// Coerces the arguments that the call gives, the first ones of f.
template <auto f, typename D, size_t... I>
bool CoerceAll(UDF_ARGS* args, unsigned given, char* message,
               std::index_sequence<I...>) {
  using F = Udf<decltype(f)>;
  unsigned refused = 0;
  ((refused == 0 && I < given &&
    !Coerce(F::template Argument<I>::kKind, &args->arg_type[I]) &&
    (refused = I + 1)),
   ...);
  if (refused == 0) return true;
  const Kind kinds[] = {F::template Argument<I>::kKind...};
  std::snprintf(message, kMessageSize, "%s must be %s",
                ArgumentName<D>(refused - 1).text, ClassOf(kinds[refused - 1]));
  return false;
}

// Reads each argument that the call gives, then the defaults of the others.
template <auto f, typename D, typename Values, size_t... I>
bool ReadAll(const char* name, const UDF_ARGS* args, Values& values,
             char* error, std::index_sequence<I...>) {
  using F = Udf<decltype(f)>;
  const unsigned given = args->arg_count;
  unsigned refused = 0;
  ((refused == 0 && I < given &&
    !Read<F::template Argument<I>::kKind>(args, I, &std::get<I>(values)) &&
    (refused = I + 1)),
   ...);
  if (refused == 0) {
    if (given == F::kArguments) return true;
    if constexpr (D::kDefaults != nullptr) {
      if (ReadDefaults<decltype(f)>(values, given, D::kDefaults)) return true;
    }
    Fail(error, ER_UNKNOWN_ERROR, "%s: a default argument is unreadable", name);
    return false;
  }
  const Kind kinds[] = {F::template Argument<I>::kKind...};
  const char* takes = D::Hooks::Takes(refused - 1);
  Fail(error, ER_WRONG_ARGUMENTS, "%s: %s must be %s", name,
       ArgumentName<D>(refused - 1).text,
       takes != nullptr ? takes : RangeOf(kinds[refused - 1]));
  return false;
}

template <auto f>
using ResultValue = typename Udf<decltype(f)>::Result::Value;

// One row: false, with *is_null set, for a NULL argument or (*error set
// too) a failure; true when out holds the UDF's result.
template <auto f, typename D>
bool CallRow(const char* name, UDF_INIT* initid, UDF_ARGS* args,
             ResultValue<f>* out, char* is_null, char* error) noexcept {
  constexpr size_t kArguments = Udf<decltype(f)>::kArguments;
  *is_null = 1;
  for (unsigned i = 0; i < args->arg_count; ++i) {
    if (args->args[i] == nullptr) return false;
  }
  Values<decltype(f)> values;
  if (!ReadAll<f, D>(name, args, values, error,
                     std::make_index_sequence<kArguments>())) {
    return false;
  }
  auto* pool = reinterpret_cast<base::ByteMemoryPool*>(initid->ptr);
  pool->Reset();
  try {
    base::UDFContext ctx{pool, nullptr};
    Call<f>(&ctx, values, out);
    *is_null = 0;
    return true;
  } catch (const std::bad_alloc&) {
    D::Hooks::OutOfMemory(name, args);
    *error = 1;
  } catch (...) {
    Fail(error, ER_UNKNOWN_ERROR, "%s: the function failed", name);
  }
  pool->Reset();
  return false;
}

template <auto f>
constexpr Kind kResult = Udf<decltype(f)>::Result::kKind;

}  // namespace internal

template <auto f, typename D = Description>
my_bool Init(UDF_INIT* initid, UDF_ARGS* args, char* message) {
  using F = Udf<decltype(f)>;
  constexpr unsigned kArguments = F::kArguments;
  if (args->arg_count < internal::Required<D>(kArguments) ||
      args->arg_count > kArguments) {
    internal::CountMessage<D>(kArguments, message);
    return 1;
  }
  if (!internal::CoerceAll<f, D>(args, args->arg_count, message,
                                 std::make_index_sequence<kArguments>())) {
    return 1;
  }
  auto* pool = new (std::nothrow) base::ByteMemoryPool(0);
  if (pool == nullptr) {
    std::snprintf(message, internal::kMessageSize, "out of memory");
    return 1;
  }
  initid->ptr = reinterpret_cast<char*>(pool);
  initid->maybe_null = 1;
  switch (internal::kResult<f>) {
    case Kind::kString:
      initid->max_length = UINT32_MAX;
      break;
    case Kind::kDate:
      initid->max_length = kDateText;
      break;
    case Kind::kTimestamp:
      initid->max_length = kTimestampText;
      break;
    case Kind::kDouble:
      initid->decimals = internal::kNotFixedDecimals;
      break;
    default:
      break;
  }
  D::Hooks::Init(initid, args);
  return 0;
}

inline void Deinit(UDF_INIT* initid) {
  delete reinterpret_cast<base::ByteMemoryPool*>(initid->ptr);
}

// The row function of a STRING result, written into the pool or, for a
// date or timestamp, into the server's result buffer (at least 255 bytes).
template <auto f, typename D = Description>
char* StringRow(const char* name, UDF_INIT* initid, UDF_ARGS* args,
                char* result, unsigned long* length, char* is_null,
                char* error) noexcept {
  static_assert(ReturnsOf(internal::kResult<f>) == Returns::STRING,
                "the function's result is no STRING");
  internal::ResultValue<f> out{};
  if (!internal::CallRow<f, D>(name, initid, args, &out, is_null, error)) {
    return nullptr;
  }
  if constexpr (internal::kResult<f> == Kind::kString) {
    *length = out.size_;
    // The server reads a null pointer as NULL.
    return out.size_ == 0 ? result : const_cast<char*>(out.data_);
  } else {
    if constexpr (internal::kResult<f> == Kind::kDate) {
      *length = FormatDate(out, result);
    } else {
      *length = FormatTimestamp(out, result);
    }
    if (*length != 0) return result;
    *is_null = 1;
    internal::Fail(error, ER_DATA_OUT_OF_RANGE, "%s: the result is not %s",
                   name, internal::RangeOf(internal::kResult<f>));
    return nullptr;
  }
}

template <auto f, typename D = Description>
long long IntegerRow(const char* name, UDF_INIT* initid, UDF_ARGS* args,
                     char* is_null, char* error) noexcept {
  static_assert(ReturnsOf(internal::kResult<f>) == Returns::INTEGER,
                "the function's result is no INTEGER");
  internal::ResultValue<f> out{};
  if (!internal::CallRow<f, D>(name, initid, args, &out, is_null, error)) {
    return 0;
  }
  return static_cast<long long>(out);
}

template <auto f, typename D = Description>
double RealRow(const char* name, UDF_INIT* initid, UDF_ARGS* args,
               char* is_null, char* error) noexcept {
  static_assert(ReturnsOf(internal::kResult<f>) == Returns::REAL,
                "the function's result is no REAL");
  double out = 0;
  if (!internal::CallRow<f, D>(name, initid, args, &out, is_null, error)) {
    return 0;
  }
  if (std::isfinite(out)) return out;
  *is_null = 1;
  internal::Fail(error, ER_DATA_OUT_OF_RANGE, "%s: the result is not %s", name,
                 internal::RangeOf(Kind::kDouble));
  return 0;
}

}  // namespace mariadb
}  // namespace udf
}  // namespace zelvora

#define ZELVORA_UDF_MARIADB_ROW_STRING(name, f, D)                \
  char* name(UDF_INIT* initid, UDF_ARGS* args, char* result,      \
             unsigned long* length, char* is_null, char* error) { \
    return ::zelvora::udf::mariadb::StringRow<&f, D>(             \
        #name, initid, args, result, length, is_null, error);     \
  }
#define ZELVORA_UDF_MARIADB_ROW_INTEGER(name, f, D)                        \
  long long name(UDF_INIT* initid, UDF_ARGS* args, char* is_null,          \
                 char* error) {                                            \
    return ::zelvora::udf::mariadb::IntegerRow<&f, D>(#name, initid, args, \
                                                      is_null, error);     \
  }
#define ZELVORA_UDF_MARIADB_ROW_REAL(name, f, D)                              \
  double name(UDF_INIT* initid, UDF_ARGS* args, char* is_null, char* error) { \
    return ::zelvora::udf::mariadb::RealRow<&f, D>(#name, initid, args,       \
                                                   is_null, error);           \
  }

#define ZELVORA_UDF_MARIADB_DESCRIBED(name, f, returns, D)               \
  extern "C" __attribute__((visibility("default")))                      \
  my_bool name##_init(UDF_INIT* initid, UDF_ARGS* args, char* message) { \
    return ::zelvora::udf::mariadb::Init<&f, D>(initid, args, message);  \
  }                                                                      \
  extern "C" __attribute__((visibility("default"))) void name##_deinit(  \
      UDF_INIT* initid) {                                                \
    ::zelvora::udf::mariadb::Deinit(initid);                             \
  }                                                                      \
  extern "C" __attribute__((visibility("default")))                      \
  ZELVORA_UDF_MARIADB_ROW_##returns(name, f, D)

#define ZELVORA_UDF_MARIADB(name, f, returns)     \
  ZELVORA_UDF_MARIADB_DESCRIBED(name, f, returns, \
                                ::zelvora::udf::mariadb::Description)

#endif  // ZELVORA_UDF_ENGINES_MARIADB_H_
