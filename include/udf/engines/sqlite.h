// The SQLite binding of the engine bindings: any UDF of the SDK's calling
// convention (udf/bindings/signature.h) as an SQL function of a SQLite
// loadable extension. The module's one translation unit, which the build
// writes (cmake/ZelvoraUDF_sqlite.cmake), reads
//
//   #include "udf/engines/sqlite.h"
//   #include "dates_functions.h"  // the UDFs' declarations
//   SQLITE_EXTENSION_INIT1
//   constexpr const char* k_add_days_names[] = {"day", "days"};
//   constexpr const char* k_add_days_defaults[] = {nullptr, "1"};
//   constexpr zelvora::udf::sqlite::Function kFunctions[] = {
//       zelvora::udf::sqlite::FunctionOf<&days_between>("days_between"),
//       zelvora::udf::sqlite::FunctionOf<&add_days>("add_days",
//           k_add_days_names, k_add_days_defaults), ...};
//   extern "C" int sqlite3_datessqlite_init(sqlite3* db, char** error,
//                                           const sqlite3_api_routines* api) {
//     return zelvora::udf::sqlite::Register(db, error, api, kFunctions);
//   }
//
// registering each UDF under its C name, deterministic and innocuous, with
// its argument count, and each count down to its first argument with a
// default (ARGUMENTS "day days=1" of zelvora_add_udf): a call that leaves
// trailing arguments out gets their defaults. SQLite derives that entry point from
// the file name: load the module with `.load PATH/dates_sqlite` in the
// sqlite3 shell, or sqlite3_load_extension(db, path, nullptr, &error).
//
// Each call follows SQLite's conventions:
//   - a NULL in any argument gives NULL, without calling the UDF;
//   - an argument is read as its kind asks (below), or the call is an SQL
//     error naming the function and the argument, by its SQL name where
//     ARGUMENTS gives one ("add_days: days must be ..."), else by its place
//     ("argument 2 must be ...");
//   - the UDF gets a pool of its own, which goes once SQLite has copied the
//     result; a result SQLite cannot hold (no date, a timestamp outside
//     1970..9999, NaN) is an SQL error naming the function;
//   - std::bad_alloc is SQLite's out-of-memory error, another exception an
//     SQL error of its message: none unwinds into SQLite.
// A call keeps nothing between calls, so any number of connections may call
// the functions at once.
//
//   kind       the argument                             the result
//   string     TEXT, a BLOB's bytes, a number's text    TEXT, its bytes
//   int32      an INTEGER in the 32-bit range, or a     INTEGER
//              REAL or TEXT that reads as one
//   int64      an INTEGER, or a REAL or TEXT that       INTEGER
//              reads as one
//   double     a REAL or INTEGER, or a TEXT that reads  REAL
//              as a number
//   bool       a number, or a TEXT that reads as one;   INTEGER 0 or 1
//              0 is false
//   date       TEXT YYYY-MM-DD, 0001-01-01..9999-12-31  TEXT YYYY-MM-DD
//   timestamp  TEXT YYYY-MM-DD[ HH:MM[:SS[.SSS]]] from  TEXT YYYY-MM-DD
//              1970 to 9999 (udf/bindings/values.h)      HH:MM:SS[.SSSSSS]
//
// A module narrows what an argument takes by a specialization of Accepts
// (below) in a header the glue includes (ZELVORA_SQLITE_HOOKS).
#ifndef ZELVORA_UDF_ENGINES_SQLITE_H_
#define ZELVORA_UDF_ENGINES_SQLITE_H_

#include <sqlite3ext.h>

#include <cmath>
#include <cstdint>
#include <exception>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/type.h"
#include "udf/bindings/arguments.h"
#include "udf/bindings/signature.h"
#include "udf/bindings/values.h"
#include "udf/zelvora_udf.h"

// The routines SQLite hands to the module when it loads it, which the
// module's translation unit defines with SQLITE_EXTENSION_INIT1.
SQLITE_EXTENSION_INIT3

namespace zelvora {
namespace udf {
namespace sqlite {

// Sets the call's error to message, made by sqlite3_mprintf (null when
// SQLite had no memory for it), and frees it.
inline void FailWith(sqlite3_context* ctx, char* message) {
  if (message == nullptr) return sqlite3_result_error_nomem(ctx);
  sqlite3_result_error(ctx, message, -1);
  sqlite3_free(message);
}

// An SQL error of the call of function: "<function>: <what>".
inline void Fail(sqlite3_context* ctx, const char* function, const char* what) {
  FailWith(ctx, sqlite3_mprintf("%s: %s", function, what));
}

// One UDF as SQLite registers it: its name and argument count, its
// arguments' SQL names and their defaults' texts (null where an argument
// has none; both arrays null without ARGUMENTS), and the call, which finds
// this entry as its user data.
struct Function {
  const char* name;
  int arguments;
  const char* const* names;
  const char* const* defaults;
  void (*call)(sqlite3_context*, int, sqlite3_value**);
};

// The SQL error of a value that the argument at index cannot take.
inline void FailArgument(sqlite3_context* ctx, const Function& function,
                         size_t index, const char* expected) {
  if (function.names != nullptr) {
    return FailWith(ctx, sqlite3_mprintf("%s: %s must be %s", function.name,
                                         function.names[index], expected));
  }
  FailWith(ctx, sqlite3_mprintf("%s: argument %d must be %s", function.name,
                                static_cast<int>(index) + 1, expected));
}

// The readers of an argument of each kind: false when the value is not one
// (for a string, only when SQLite has no memory for its text). A reader
// takes a value that is not NULL. Expected() says what a kind other than
// string takes.
inline bool Read(sqlite3_value* v, base::StringRef* out) {
  const bool blob = sqlite3_value_type(v) == SQLITE_BLOB;
  const void* data = blob ? sqlite3_value_blob(v) : sqlite3_value_text(v);
  // SQLite holds fewer than 2^31 bytes in a value, which a StringRef holds.
  const int size = sqlite3_value_bytes(v);
  if (data == nullptr) {
    if (!blob && size != 0) return false;
    data = "";
  }
  *out = base::StringRef(static_cast<uint32_t>(size),
                         static_cast<const char*>(data));
  return true;
}

// An INTEGER, or a REAL without a fraction, from low to high.
inline bool ReadInteger(sqlite3_value* v, int64_t low, int64_t high,
                        int64_t* out) {
  switch (sqlite3_value_numeric_type(v)) {
    case SQLITE_INTEGER: {
      const sqlite3_int64 i = sqlite3_value_int64(v);
      if (i < low || i > high) return false;
      *out = i;
      return true;
    }
    case SQLITE_FLOAT: {
      // -(2^63) and 2^63 as doubles: each double between them is an int64.
      const double d = sqlite3_value_double(v);
      if (!(d >= -0x1p63 && d < 0x1p63) || d != std::floor(d)) return false;
      const auto i = static_cast<int64_t>(d);
      if (i < low || i > high) return false;
      *out = i;
      return true;
    }
    default:
      return false;
  }
}

inline bool Read(sqlite3_value* v, int32_t* out) {
  int64_t i = 0;
  if (!ReadInteger(v, INT32_MIN, INT32_MAX, &i)) return false;
  *out = static_cast<int32_t>(i);
  return true;
}

inline bool Read(sqlite3_value* v, int64_t* out) {
  return ReadInteger(v, INT64_MIN, INT64_MAX, out);
}

inline bool Read(sqlite3_value* v, double* out) {
  const int type = sqlite3_value_numeric_type(v);
  if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) return false;
  *out = sqlite3_value_double(v);
  return true;
}

inline bool Read(sqlite3_value* v, bool* out) {
  switch (sqlite3_value_numeric_type(v)) {
    case SQLITE_INTEGER:
      *out = sqlite3_value_int64(v) != 0;
      return true;
    case SQLITE_FLOAT:
      *out = sqlite3_value_double(v) != 0.0;
      return true;
    default:
      return false;
  }
}

// The text of a TEXT value; false for another storage class.
inline bool ReadText(sqlite3_value* v, std::string_view* text) {
  if (sqlite3_value_type(v) != SQLITE_TEXT) return false;
  const unsigned char* data = sqlite3_value_text(v);
  if (data == nullptr) return false;
  *text = std::string_view(reinterpret_cast<const char*>(data),
                           static_cast<size_t>(sqlite3_value_bytes(v)));
  return true;
}

inline bool Read(sqlite3_value* v, base::Date* out) {
  std::string_view text;
  return ReadText(v, &text) && ParseDate(text, out);
}

inline bool Read(sqlite3_value* v, base::Timestamp* out) {
  std::string_view text;
  return ReadText(v, &text) && ParseTimestamp(text, out);
}

constexpr const char* Expected(int32_t*) {
  return "an integer from -2147483648 to 2147483647";
}
constexpr const char* Expected(int64_t*) {
  return "an integer from -9223372036854775808 to 9223372036854775807";
}
constexpr const char* Expected(double*) { return "a number"; }
constexpr const char* Expected(bool*) { return "a number (0 is false)"; }
constexpr const char* Expected(base::Date*) {
  return "a date YYYY-MM-DD from 0001-01-01 to 9999-12-31";
}
constexpr const char* Expected(base::Timestamp*) {
  return "a timestamp YYYY-MM-DD HH:MM:SS from 1970-01-01 00:00:00 to "
         "9999-12-31 23:59:59.999999";
}

// The writers of a result of each kind. SQLite copies a text before the
// pool that holds it goes.
inline void Return(sqlite3_context* ctx, const char*,
                   const base::StringRef& out) {
  // A null data pointer would be SQL NULL, not the empty text.
  const char* data = out.data_ != nullptr ? out.data_ : "";
  sqlite3_result_text64(ctx, data, out.size_, SQLITE_TRANSIENT, SQLITE_UTF8);
}

inline void Return(sqlite3_context* ctx, const char*, int32_t out) {
  sqlite3_result_int64(ctx, out);
}

inline void Return(sqlite3_context* ctx, const char*, int64_t out) {
  sqlite3_result_int64(ctx, out);
}

inline void Return(sqlite3_context* ctx, const char* function, double out) {
  // SQLite would turn NaN into NULL.
  if (std::isnan(out)) return Fail(ctx, function, "the result is not a number");
  sqlite3_result_double(ctx, out);
}

inline void Return(sqlite3_context* ctx, const char*, bool out) {
  sqlite3_result_int(ctx, out ? 1 : 0);
}

// The text of a date or timestamp that Format* wrote, size bytes; size 0
// is a value out of the text's range, an error saying it is no such value.
inline void ReturnTime(sqlite3_context* ctx, const char* function,
                       const char* text, size_t size, const char* unheld) {
  if (size == 0) return Fail(ctx, function, unheld);
  sqlite3_result_text(ctx, text, static_cast<int>(size), SQLITE_TRANSIENT);
}

inline void Return(sqlite3_context* ctx, const char* function, base::Date out) {
  char text[kDateText];
  ReturnTime(ctx, function, text, FormatDate(out, text),
             "the result is no date from 0001-01-01 to 9999-12-31");
}

inline void Return(sqlite3_context* ctx, const char* function,
                   base::Timestamp out) {
  char text[kTimestampText];
  ReturnTime(ctx, function, text, FormatTimestamp(out, text),
             "the result is no timestamp from 1970-01-01 to 9999-12-31");
}

// What the argument at index I of the UDF f takes before its kind's reader
// reads it: any value, unless the module specializes Accepts for it, as
//
//   template <>
//   struct Accepts<&json_array_sort, 1> {
//     static constexpr const char* kExpected = "text";
//     static bool Value(sqlite3_value* v) {
//       return sqlite3_value_type(v) == SQLITE_TEXT;
//     }
//   };
//
// A value that Value refuses is the SQL error "<function>: <argument> must
// be <kExpected>". Value sees a value that is not NULL.
template <auto f, size_t I>
struct Accepts {
  static constexpr const char* kExpected = "";
  static bool Value(sqlite3_value*) { return true; }
};

// Reads the argument at index I into *out; false, with the call's error
// set, when Accepts or its kind does not take the value.
template <auto f, size_t I, typename Value>
bool ReadArgument(sqlite3_context* ctx, const Function& function,
                  sqlite3_value* v, Value* out) {
  if (!Accepts<f, I>::Value(v)) {
    FailArgument(ctx, function, I, Accepts<f, I>::kExpected);
    return false;
  }
  if (Read(v, out)) return true;
  if constexpr (std::is_same_v<Value, base::StringRef>) {
    sqlite3_result_error_nomem(ctx);
  } else {
    FailArgument(ctx, function, I, Expected(out));
  }
  return false;
}

// Reads the argc arguments that the call gives, and the defaults of those
// it leaves out.
template <auto f, size_t... I>
bool ReadArguments(sqlite3_context* ctx, const Function& function, int argc,
                   sqlite3_value** argv, Values<decltype(f)>& values,
                   std::index_sequence<I...>) {
  const auto given = static_cast<size_t>(argc);
  if (!((I >= given ||
         ReadArgument<f, I>(ctx, function, argv[I], &std::get<I>(values))) &&
        ...)) {
    return false;
  }
  if (given < sizeof...(I) &&
      !ReadDefaults<decltype(f)>(values, given, function.defaults)) {
    Fail(ctx, function.name, "a default argument is none of its kind");
    return false;
  }
  return true;
}

// The SQL function of the UDF f; its Function is the call's user data.
template <auto f>
void Invoke(sqlite3_context* ctx, int argc, sqlite3_value** argv) noexcept {
  using Signature = Udf<decltype(f)>;
  for (int i = 0; i < argc; ++i) {
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
      sqlite3_result_null(ctx);
      return;
    }
  }
  const Function& function =
      *static_cast<const Function*>(sqlite3_user_data(ctx));
  Values<decltype(f)> values;
  if (!ReadArguments<f>(ctx, function, argc, argv, values,
                        std::make_index_sequence<Signature::kArguments>())) {
    return;
  }
  try {
    base::ByteMemoryPool pool(0);
    base::UDFContext udf_ctx{&pool, nullptr};
    typename Signature::Result::Value out{};
    Call<f>(&udf_ctx, values, &out);
    Return(ctx, function.name, out);
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(ctx);
  } catch (const std::exception& e) {
    Fail(ctx, function.name, e.what());
  } catch (...) {
    Fail(ctx, function.name, "failed");
  }
}

template <auto f>
constexpr Function FunctionOf(const char* name) {
  return {name, static_cast<int>(Udf<decltype(f)>::kArguments), nullptr,
          nullptr, &Invoke<f>};
}

// With the arguments' SQL names and their defaults' texts, one of each per
// argument.
template <auto f, size_t N>
constexpr Function FunctionOf(const char* name, const char* const (&names)[N],
                              const char* const (&defaults)[N]) {
  static_assert(N == Udf<decltype(f)>::kArguments,
                "a name and a default for each argument");
  return {name, static_cast<int>(N), names, defaults, &Invoke<f>};
}

// The fewest arguments a call gives: those before the trailing ones that
// have defaults.
constexpr int Required(const Function& function) {
  int required = function.arguments;
  while (required > 0 && function.defaults != nullptr &&
         function.defaults[required - 1] != nullptr) {
    --required;
  }
  return required;
}

// Takes SQLite's routines, at the first load of the module. Each connection
// that loads it hands over the same routines, while other connections may
// be calling its functions, which read them: they are written once.
inline void TakeRoutines(const sqlite3_api_routines* api) {
  static const bool taken = (sqlite3_api = api, true);
  (void)taken;
}

// The entry point's work: takes SQLite's routines and registers functions,
// each for every count of arguments from Required to all;
// on a failure, says which function SQLite refused in *error.
template <size_t N>
int Register(sqlite3* db, char** error, const sqlite3_api_routines* api,
             const Function (&functions)[N]) {
  TakeRoutines(api);
  for (const Function& function : functions) {
    for (int count = Required(function); count <= function.arguments; ++count) {
      const int rc = sqlite3_create_function(
          db, function.name, count,
          SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
          const_cast<Function*>(&function), function.call, nullptr, nullptr);
      if (rc != SQLITE_OK) {
        if (error != nullptr) {
          *error = sqlite3_mprintf("cannot register %s: %s", function.name,
                                   sqlite3_errstr(rc));
        }
        return rc;
      }
    }
  }
  return SQLITE_OK;
}

}  // namespace sqlite
}  // namespace udf
}  // namespace zelvora

#endif  // ZELVORA_UDF_ENGINES_SQLITE_H_
