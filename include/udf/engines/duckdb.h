// The DuckDB binding: any UDF of the SDK as a scalar function of a DuckDB
// loadable extension on DuckDB's C extension API (stable v1.2.0, so that one
// build loads in DuckDB 1.3 to 2.0). zelvora_add_udf(... ENGINES duckdb)
// generates the extension's one translation unit:
//
//   #define DUCKDB_EXTENSION_NAME dates
//   #include "udf/engines/duckdb.h"
//   #include "dates_functions.h"
//   ZELVORA_UDF_DUCKDB_EXTENSION(ZELVORA_UDF_DUCKDB(days_between),
//                                ZELVORA_UDF_DUCKDB(date_of))
//
// Its entry point, dates_init_c_api, registers each function under its C
// name (or the name given by ZELVORA_UDF_DUCKDB_AS(f, "name")) as a function
// set, deterministic. DuckDB's built-in functions cannot be replaced: a
// function of the name of one (trim, lower, ...) fails the LOAD with an
// error that names it.
//
// A function set holds a form for each way of calling the function: each
// argument is declared as each of its kind's DuckDB types, so that DuckDB's
// binder finds one form for every natural way of writing or binding the
// argument, without two forms of one cost:
//
//   kind       parameters                          result
//   string     VARCHAR (JSON casts to it),         VARCHAR, well-formed UTF-8
//              and BLOB for the family blob
//   int32      INTEGER; BIGINT, HUGEINT (so every  INTEGER
//              integer type) and VARCHAR holding
//              an integer, checked to fit
//   int64      BIGINT; HUGEINT, VARCHAR, checked   BIGINT
//   double     DOUBLE                              DOUBLE
//   bool       BOOLEAN; any number, 0 false;       BOOLEAN
//              VARCHAR as DuckDB casts it
//   date       DATE, 0001-01-01 to 9999-12-31      DATE
//   timestamp  TIMESTAMP, from 1970-01-01 to       TIMESTAMP
//              the end of 9999 (UTC)
//
// ZELVORA_UDF_DUCKDB_FORMS(f, "name", required, blob, defaults) also gives
// f's trailing arguments defaults: the set has a form for each count of
// arguments from required on, and the texts defaults[i] (as values.h reads
// them) stand for the arguments a call leaves out; bit i of blob adds the
// BLOB form to string argument i. zelvora_add_udf's ARGUMENTS writes it.
//
// A row with a NULL in any argument gives NULL and the UDF is not called for
// it. An argument outside its range (an infinite date or timestamp
// included), or a result that its type cannot hold (Date 0, a Timestamp
// outside the range above, a string that is not UTF-8), is an error of the
// statement that names the function and the argument, e.g.
//
//   days_between: argument 2 must be a date from 0001-01-01 to 9999-12-31
//   add_days: the result must be a date from 0001-01-01 to 9999-12-31
//
// std::bad_alloc is "NAME: out of memory"; any other exception "NAME: the
// function failed" and its what(). No exception leaves a callback. A module
// may word the first two errors of a function its own way: Hooks below.
//
// DuckDB calls a function on many threads at once, a chunk of rows a call:
// each call has a ByteMemoryPool of its own, reset after each row once
// DuckDB has copied the row's string result into the output vector.
#ifndef ZELVORA_UDF_ENGINES_DUCKDB_H_
#define ZELVORA_UDF_ENGINES_DUCKDB_H_

#include <duckdb_extension.h>

#include <array>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <initializer_list>
#include <limits>
#include <new>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "base/mem_pool.h"
#include "base/type.h"
#include "udf/bindings/arguments.h"
#include "udf/bindings/signature.h"
#include "udf/bindings/values.h"
#include "udf/zelvora_udf.h"

// DuckDB's function table, which the entry point fills in at load time.
DUCKDB_EXTENSION_EXTERN

namespace zelvora {
namespace udf {
namespace duckdb {

// A parameter type of a form: the DuckDB type it is declared as (kType), the
// C type of its vector (In), how a value is read (false when the SDK's type
// cannot hold it), what it takes (kRange, for the error that refuses one)
// and Text, the value as that error may quote it.

// The bytes of a VARCHAR or BLOB: a string of 12 bytes or fewer lives inside
// the struct, which stays valid during the call.
inline std::string_view BytesOf(const duckdb_string_t& in) {
  const uint32_t size = in.value.inlined.length;
  return {size <= 12 ? in.value.inlined.inlined : in.value.pointer.ptr, size};
}

// Writes text into out (size bytes, terminated), cut where it does not fit.
inline void Quote(std::string_view text, char* out, size_t size) {
  std::snprintf(out, size, "%.*s",
                static_cast<int>(text.size() < 64 ? text.size() : 64),
                text.data());
}

template <duckdb_type type>
struct Bytes {
  static constexpr duckdb_type kType = type;
  static constexpr const char kRange[] = "";
  using In = duckdb_string_t;
  static bool Read(const duckdb_string_t& in, base::StringRef* value) {
    const std::string_view bytes = BytesOf(in);
    *value = base::StringRef(static_cast<uint32_t>(bytes.size()), bytes.data());
    return true;
  }
  static void Text(const duckdb_string_t& in, char* out, size_t size) {
    Quote(BytesOf(in), out, size);
  }
};
using Varchar = Bytes<DUCKDB_TYPE_VARCHAR>;
using Blob = Bytes<DUCKDB_TYPE_BLOB>;

// What an integer argument of C type T takes.
template <typename T>
struct IntegerRange;
template <>
struct IntegerRange<int32_t> {
  static constexpr const char kRange[] =
      "an integer from -2147483648 to 2147483647";
};
template <>
struct IntegerRange<int64_t> {
  static constexpr const char kRange[] =
      "an integer from -9223372036854775808 to 9223372036854775807";
};

// An integer argument of C type T given as DuckDB's integer type of C type
// C, or as a HUGEINT (C __int128), checked to fit.
template <typename T, typename C, duckdb_type type>
struct Integer : IntegerRange<T> {
  static constexpr duckdb_type kType = type;
  using In = std::conditional_t<type == DUCKDB_TYPE_HUGEINT, duckdb_hugeint, C>;
  static __int128 Wide(const In& in) {
    if constexpr (type == DUCKDB_TYPE_HUGEINT) {
      const unsigned __int128 upper = static_cast<uint64_t>(in.upper);
      return static_cast<__int128>(upper << 64 | in.lower);
    } else {
      return in;
    }
  }
  static bool Read(const In& in, T* value) {
    const __int128 v = Wide(in);
    if constexpr (sizeof(In) > sizeof(T)) {
      if (v < std::numeric_limits<T>::min() ||
          v > std::numeric_limits<T>::max()) {
        return false;
      }
    }
    *value = static_cast<T>(v);
    return true;
  }
  static void Text(const In& in, char* out, size_t size) {
    const __int128 v = Wide(in);
    unsigned __int128 magnitude =
        v < 0 ? 0 - static_cast<unsigned __int128>(v) : v;
    char digits[41];
    char* at = digits + sizeof digits;
    *--at = '\0';
    do {
      *--at = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (v < 0) *--at = '-';
    std::snprintf(out, size, "%s", at);
  }
};

// An integer argument given as a VARCHAR holding one (values.h's reading).
template <typename T>
struct IntegerText : IntegerRange<T> {
  static constexpr duckdb_type kType = DUCKDB_TYPE_VARCHAR;
  using In = duckdb_string_t;
  static bool Read(const duckdb_string_t& in, T* value) {
    return ParseText(BytesOf(in), value);
  }
  static void Text(const duckdb_string_t& in, char* out, size_t size) {
    Quote(BytesOf(in), out, size);
  }
};

// A kind whose values DuckDB hands as they are, as type.
template <typename T, duckdb_type type>
struct Plain {
  static constexpr duckdb_type kType = type;
  static constexpr const char kRange[] = "";
  using In = T;
  static bool Read(T in, T* value) {
    *value = in;
    return true;
  }
  static void Text(T, char* out, size_t size) { Quote("", out, size); }
};

// A bool given as a number (a DOUBLE, which every number casts to): 0 is
// false, any other true.
struct NumberAsBool {
  static constexpr duckdb_type kType = DUCKDB_TYPE_DOUBLE;
  static constexpr const char kRange[] = "";
  using In = double;
  static bool Read(double in, bool* value) {
    *value = in != 0;
    return true;
  }
  static void Text(double in, char* out, size_t size) {
    std::snprintf(out, size, "%g", in);
  }
};

// A bool given as text, read as DuckDB casts text to BOOLEAN: true, t, yes,
// y or 1, false, f, no, n or 0, in any case, and nothing around them.
struct BoolText {
  static constexpr duckdb_type kType = DUCKDB_TYPE_VARCHAR;
  static constexpr const char kRange[] =
      "true, false, t, f, yes, no, y, n, 1 or 0";
  using In = duckdb_string_t;
  static bool Read(const duckdb_string_t& in, bool* value) {
    const std::string_view text = BytesOf(in);
    char word[6] = "";
    if (text.size() >= sizeof word) return false;
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      word[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const std::string_view lower(word, text.size());
    for (std::string_view yes : {"true", "t", "yes", "y", "1"}) {
      if (lower == yes) return *value = true;
    }
    for (std::string_view no : {"false", "f", "no", "n", "0"}) {
      if (lower == no) return !(*value = false);
    }
    return false;
  }
  static void Text(const duckdb_string_t& in, char* out, size_t size) {
    Quote(BytesOf(in), out, size);
  }
};

// DATE counts days from 1970-01-01; its infinities lie outside every year.
struct DateParameter {
  static constexpr duckdb_type kType = DUCKDB_TYPE_DATE;
  static constexpr const char kRange[] = "a date from 0001-01-01 to 9999-12-31";
  using In = duckdb_date;
  static bool Read(duckdb_date in, base::Date* value) {
    return DateFromDays(in.days, value);
  }
  static void Text(duckdb_date in, char* out, size_t size) {
    std::snprintf(out, size, "%" PRId32 " days from 1970-01-01", in.days);
  }
};

// TIMESTAMP counts microseconds from 1970-01-01 00:00:00; its infinities
// are the extremes of int64_t.
inline bool HoldsTimestamp(int64_t micros) {
  return micros >= 0 && micros < kTimestampEnd;
}

struct TimestampParameter {
  static constexpr duckdb_type kType = DUCKDB_TYPE_TIMESTAMP;
  static constexpr const char kRange[] =
      "a timestamp from 1970-01-01 00:00:00 to 9999-12-31 23:59:59.999999";
  using In = duckdb_timestamp;
  static bool Read(duckdb_timestamp in, base::Timestamp* value) {
    if (!HoldsTimestamp(in.micros)) return false;
    value->ts_ = in.micros;
    return true;
  }
  static void Text(duckdb_timestamp in, char* out, size_t size) {
    std::snprintf(out, size, "%" PRId64 " microseconds from 1970-01-01",
                  in.micros);
  }
};

// ParametersOf<kind>: the parameter types of a kind, the form that DuckDB
// prefers for its own type first.
template <Kind kind>
struct ParametersOf;
template <>
struct ParametersOf<Kind::kString> {
  using Type = std::tuple<Varchar>;
};
template <>
struct ParametersOf<Kind::kInt32> {
  using Type = std::tuple<Integer<int32_t, int32_t, DUCKDB_TYPE_INTEGER>,
                          Integer<int32_t, int64_t, DUCKDB_TYPE_BIGINT>,
                          Integer<int32_t, void, DUCKDB_TYPE_HUGEINT>,
                          IntegerText<int32_t>>;
};
template <>
struct ParametersOf<Kind::kInt64> {
  using Type = std::tuple<Integer<int64_t, int64_t, DUCKDB_TYPE_BIGINT>,
                          Integer<int64_t, void, DUCKDB_TYPE_HUGEINT>,
                          IntegerText<int64_t>>;
};
template <>
struct ParametersOf<Kind::kDouble> {
  using Type = std::tuple<Plain<double, DUCKDB_TYPE_DOUBLE>>;
};
template <>
struct ParametersOf<Kind::kBool> {
  using Type =
      std::tuple<Plain<bool, DUCKDB_TYPE_BOOLEAN>, NumberAsBool, BoolText>;
};
template <>
struct ParametersOf<Kind::kDate> {
  using Type = std::tuple<DateParameter>;
};
template <>
struct ParametersOf<Kind::kTimestamp> {
  using Type = std::tuple<TimestampParameter>;
};

// The parameter types of argument i of f, BLOB added to a string's when bit
// i of blob is set.
template <auto f, uint64_t blob, size_t i>
using ParametersOfArgument = decltype(std::tuple_cat(
    typename ParametersOf<
        Udf<decltype(f)>::template Argument<i>::kKind>::Type{},
    std::conditional_t<(blob >> i & 1) != 0, std::tuple<Blob>,
                       std::tuple<>>{}));

// TypeOf<kind>: a result's DuckDB type and how a value is written to its
// vector (false when DuckDB's type cannot hold it), what it holds (kRange).
template <Kind kind>
struct TypeOf;

// Stores value at row of a result vector of C type T.
template <typename T>
void Store(duckdb_vector out, idx_t row, T value) {
  static_cast<T*>(duckdb_vector_get_data(out))[row] = value;
}

template <>
struct TypeOf<Kind::kString> {
  static constexpr duckdb_type kResult = DUCKDB_TYPE_VARCHAR;
  static constexpr const char kRange[] = "well-formed UTF-8";
  // A result known to be UTF-8 (utf8) is not checked again.
  static bool Write(duckdb_vector out, idx_t row, const base::StringRef& v,
                    bool utf8 = false) {
    const std::string_view bytes(v.data_, v.size_);
    if (!utf8 && !IsUtf8(bytes)) return false;
    duckdb_vector_assign_string_element_len(out, row, bytes.data(),
                                            bytes.size());
    return true;
  }
};

// A kind whose values DuckDB stores as they are, as type.
template <typename T, duckdb_type type>
struct SameType {
  static constexpr duckdb_type kResult = type;
  static constexpr const char kRange[] = "";
  static bool Write(duckdb_vector out, idx_t row, T value) {
    Store(out, row, value);
    return true;
  }
};

template <>
struct TypeOf<Kind::kInt32> : SameType<int32_t, DUCKDB_TYPE_INTEGER> {};
template <>
struct TypeOf<Kind::kInt64> : SameType<int64_t, DUCKDB_TYPE_BIGINT> {};
template <>
struct TypeOf<Kind::kDouble> : SameType<double, DUCKDB_TYPE_DOUBLE> {};
template <>
struct TypeOf<Kind::kBool> : SameType<bool, DUCKDB_TYPE_BOOLEAN> {};

template <>
struct TypeOf<Kind::kDate> {
  static constexpr duckdb_type kResult = DUCKDB_TYPE_DATE;
  static constexpr const char kRange[] = "a date from 0001-01-01 to 9999-12-31";
  static bool Write(duckdb_vector out, idx_t row, base::Date value) {
    int64_t days = 0;
    if (!DaysOf(value, &days)) return false;
    Store(out, row, duckdb_date{static_cast<int32_t>(days)});
    return true;
  }
};

template <>
struct TypeOf<Kind::kTimestamp> {
  static constexpr duckdb_type kResult = DUCKDB_TYPE_TIMESTAMP;
  static constexpr const char kRange[] =
      "a timestamp from 1970-01-01 00:00:00 to 9999-12-31 23:59:59.999999";
  static bool Write(duckdb_vector out, idx_t row, base::Timestamp value) {
    if (!HoldsTimestamp(value.ts_)) return false;
    Store(out, row, duckdb_timestamp{value.ts_});
    return true;
  }
};

template <auto f>
using ResultType = TypeOf<Udf<decltype(f)>::Result::kKind>;

// What the binding does where a module may do otherwise. A module gives its
// own for a UDF f by specializing Hooks<&f>, derived from DefaultHooks<&f>
// and hiding the members it replaces, in the header that the CMake variable
// ZELVORA_DUCKDB_HOOKS_<name> names (the extension includes it after the
// functions' declarations):
//
//   Refused      the error for argument (from 1) of name, whose value
//                (quoted as text) its type cannot hold; range says what
//                the argument takes
//   OutOfMemory  the error for std::bad_alloc in a row of the arguments
//                values
//   kUtf8        true when f's string result is well-formed UTF-8 whenever
//                its string arguments are, as a VARCHAR is: the binding then
//                checks the result only in a form with a BLOB argument
template <auto f>
struct DefaultHooks {
  using Arguments = Values<decltype(f)>;

  static constexpr bool kUtf8 = false;

  static void Refused(char* message, size_t size, const char* name,
                      size_t argument, const char* range, const char* value) {
    (void)value;
    std::snprintf(message, size, "%s: argument %zu must be %s", name, argument,
                  range);
  }

  static void OutOfMemory(char* message, size_t size, const char* name,
                          const Arguments& values) {
    (void)values;
    std::snprintf(message, size, "%s: out of memory", name);
  }
};

template <auto f>
struct Hooks : DefaultHooks<f> {};

// One parameter's vector of a chunk: its values and its validity mask (null
// when every row is valid). DuckDB hands a callback flat vectors.
struct Column {
  const void* data;
  const uint64_t* validity;

  bool Valid(idx_t row) const {
    return validity == nullptr ||
           (validity[row / 64] >> (row % 64) & uint64_t{1}) != 0;
  }
};

// What every form of a function keeps: its SQL name and the values of the
// arguments a form leaves out.
template <auto f>
struct Extra {
  const char* name;
  Values<decltype(f)> defaults;
};

// Reads row's given arguments, of parameter types P, into values; returns
// 0, or the position (from 1) of the first one that its SDK type cannot
// hold.
template <typename... P, typename V, size_t... I>
size_t ReadRow([[maybe_unused]] const Column* columns,
               [[maybe_unused]] idx_t row, [[maybe_unused]] V& values,
               std::index_sequence<I...>) {
  size_t refused = 0;
  (void)((P::Read(static_cast<const typename P::In*>(columns[I].data)[row],
                  &std::get<I>(values)) ||
          (refused = I + 1, false)) &&
         ...);
  return refused;
}

// The text of row's value in column, of parameter type P, and what P takes.
template <typename P>
void Describe(const Column& column, idx_t row, const char** range, char* value,
              size_t size) {
  P::Text(static_cast<const typename P::In*>(column.data)[row], value, size);
  *range = P::kRange;
}

// The error for argument i (from 0) of row, of parameter types P.
template <auto f, typename... P, size_t... I>
void Refuse(duckdb_function_info info, const char* name,
            [[maybe_unused]] size_t i, [[maybe_unused]] const Column* columns,
            [[maybe_unused]] idx_t row, std::index_sequence<I...>) {
  const char* range = "";
  char value[80] = "";
  ((I == i ? Describe<P>(columns[I], row, &range, value, sizeof value)
           : void()),
   ...);
  char message[256];
  Hooks<f>::Refused(message, sizeof message, name, i + 1, range, value);
  duckdb_scalar_function_set_error(info, message);
}

// The statement's error: the function's name, then the text.
template <typename... T>
void Fail(duckdb_function_info info, const char* format, T... values) {
  char message[256];
  std::snprintf(message, sizeof message, format, values...);
  duckdb_scalar_function_set_error(info, message);
}

// Computes f for each row of a chunk into output, given the arguments as
// parameter types P, one for each column (the rest are defaults).
template <auto f, typename... P>
void Compute(duckdb_function_info info, duckdb_data_chunk input,
             duckdb_vector output) {
  constexpr size_t kGiven = sizeof...(P);
  const auto& extra = *static_cast<const Extra<f>*>(
      duckdb_scalar_function_get_extra_info(info));
  const idx_t rows = duckdb_data_chunk_get_size(input);
  std::array<Column, kGiven> columns{};
  for (size_t i = 0; i < kGiven; ++i) {
    duckdb_vector v = duckdb_data_chunk_get_vector(input, i);
    columns[i] = {duckdb_vector_get_data(v), duckdb_vector_get_validity(v)};
  }
  uint64_t* result_validity = nullptr;
  Values<decltype(f)> values = extra.defaults;
  try {
    base::ByteMemoryPool pool(0);
    base::UDFContext ctx{&pool, nullptr};
    for (idx_t row = 0; row < rows; ++row) {
      bool valid = true;
      for (const Column& c : columns) valid &= c.Valid(row);
      if (!valid) {
        if (result_validity == nullptr) {
          duckdb_vector_ensure_validity_writable(output);
          result_validity = duckdb_vector_get_validity(output);
        }
        duckdb_validity_set_row_invalid(result_validity, row);
        continue;
      }
      const size_t refused = ReadRow<P...>(columns.data(), row, values,
                                           std::index_sequence_for<P...>());
      if (refused != 0) {
        return Refuse<f, P...>(info, extra.name, refused - 1, columns.data(),
                               row, std::index_sequence_for<P...>());
      }
      typename Udf<decltype(f)>::Result::Value out{};
      Call<f>(&ctx, values, &out);
      bool written;
      if constexpr (Udf<decltype(f)>::Result::kKind == Kind::kString) {
        constexpr bool kUtf8 =
            Hooks<f>::kUtf8 && !(std::is_same_v<P, Blob> || ... || false);
        written = ResultType<f>::Write(output, row, out, kUtf8);
      } else {
        written = ResultType<f>::Write(output, row, out);
      }
      if (!written) {
        return Fail(info, "%s: the result must be %s", extra.name,
                    ResultType<f>::kRange);
      }
      pool.Reset();
    }
  } catch (const std::bad_alloc&) {
    char message[256];
    Hooks<f>::OutOfMemory(message, sizeof message, extra.name, values);
    duckdb_scalar_function_set_error(info, message);
  } catch (const std::exception& e) {
    Fail(info, "%s: the function failed: %s", extra.name, e.what());
  } catch (...) {
    Fail(info, "%s: the function failed", extra.name);
  }
}

// Adds to set the form of f whose given arguments are of parameter types P.
template <auto f, typename... P>
void AddForm(duckdb_scalar_function_set set, const Extra<f>& extra) {
  auto* copy = new Extra<f>(extra);
  duckdb_scalar_function function = duckdb_create_scalar_function();
  duckdb_scalar_function_set_name(function, extra.name);
  const duckdb_type parameters[] = {DUCKDB_TYPE_INVALID, P::kType...};
  for (size_t i = 1; i < sizeof parameters / sizeof parameters[0]; ++i) {
    duckdb_logical_type type = duckdb_create_logical_type(parameters[i]);
    duckdb_scalar_function_add_parameter(function, type);
    duckdb_destroy_logical_type(&type);
  }
  duckdb_logical_type result =
      duckdb_create_logical_type(ResultType<f>::kResult);
  duckdb_scalar_function_set_return_type(function, result);
  duckdb_destroy_logical_type(&result);
  duckdb_scalar_function_set_function(function, Compute<f, P...>);
  duckdb_scalar_function_set_extra_info(
      function, copy, [](void* p) { delete static_cast<Extra<f>*>(p); });
  duckdb_add_scalar_function_to_set(set, function);
  duckdb_destroy_scalar_function(&function);
}

// Adds the forms of f's first count arguments whose first arguments are of
// parameter types Chosen: one for each parameter type of each argument after
// them.
template <auto f, uint64_t blob, size_t count, typename... Chosen>
void AddForms(duckdb_scalar_function_set set, const Extra<f>& extra) {
  constexpr size_t i = sizeof...(Chosen);
  if constexpr (i == count) {
    AddForm<f, Chosen...>(set, extra);
  } else {
    std::apply(
        [&](auto... parameter) {
          (AddForms<f, blob, count, Chosen..., decltype(parameter)>(set, extra),
           ...);
        },
        ParametersOfArgument<f, blob, i>{});
  }
}

template <auto f, size_t required, uint64_t blob, size_t... more>
void AddCounts(duckdb_scalar_function_set set, const Extra<f>& extra,
               std::index_sequence<more...>) {
  (AddForms<f, blob, required + more>(set, extra), ...);
}

// Declares f's forms into set, under name: for each count of arguments from
// required to all, the arguments left out read from defaults (a text for
// each argument). False when a default is none of its kind.
template <auto f, size_t required, uint64_t blob>
bool Declare(duckdb_scalar_function_set set, const char* name,
             const char* const* defaults) {
  constexpr size_t kArguments = Udf<decltype(f)>::kArguments;
  static_assert(required <= kArguments, "more arguments required than f has");
  Extra<f> extra{name, {}};
  if (required < kArguments &&
      !ReadDefaults<decltype(f)>(extra.defaults, required, defaults)) {
    return false;
  }
  AddCounts<f, required, blob>(
      set, extra, std::make_index_sequence<kArguments + 1 - required>());
  return true;
}

// A function of an extension: its SQL name, how its forms are declared and
// its arguments' defaults (null when it has none).
struct Function {
  const char* name;
  bool (*declare)(duckdb_scalar_function_set, const char*, const char* const*);
  const char* const* defaults;
};

// Registers each function as a function set of its name; on a failure,
// tells DuckDB which function it was and returns false.
inline bool Register(duckdb_connection connection, duckdb_extension_info info,
                     duckdb_extension_access* access,
                     std::initializer_list<Function> functions) {
  for (const Function& f : functions) {
    duckdb_scalar_function_set set = duckdb_create_scalar_function_set(f.name);
    const char* fault = nullptr;
    try {
      if (!f.declare(set, f.name, f.defaults)) fault = "a default argument";
    } catch (const std::bad_alloc&) {
      fault = "out of memory";
    }
    const bool registered =
        fault == nullptr &&
        duckdb_register_scalar_function_set(connection, set) == DuckDBSuccess;
    duckdb_destroy_scalar_function_set(&set);
    if (!registered) {
      char message[320];
      if (fault != nullptr) {
        std::snprintf(message, sizeof message,
                      "%s: the function was not declared: %s", f.name, fault);
      } else {
        std::snprintf(message, sizeof message,
                      "%s: DuckDB did not register the function, which it "
                      "does for a name it has already (its built-in "
                      "functions cannot be replaced; the CMake variable "
                      "ZELVORA_DUCKDB_NAME_<function> names it otherwise)",
                      f.name);
      }
      access->set_error(info, message);
      return false;
    }
  }
  return true;
}

}  // namespace duckdb
}  // namespace udf
}  // namespace zelvora

// A function of the extension, under its C name or under name, with every
// argument required; ZELVORA_UDF_DUCKDB_FORMS with required arguments, the
// string arguments that also take a BLOB (bit i for argument i) and the
// defaults' texts.
#define ZELVORA_UDF_DUCKDB(f) ZELVORA_UDF_DUCKDB_AS(f, #f)
#define ZELVORA_UDF_DUCKDB_AS(f, name) \
  ZELVORA_UDF_DUCKDB_FORMS(            \
      f, name, ::zelvora::udf::Udf<decltype(&f)>::kArguments, 0, nullptr)
#define ZELVORA_UDF_DUCKDB_FORMS(f, name, required, blob, defaults)      \
  ::zelvora::udf::duckdb::Function {                                     \
    name, &::zelvora::udf::duckdb::Declare<&f, required, blob>, defaults \
  }

// The extension's entry point, DUCKDB_EXTENSION_NAME's _init_c_api, which
// registers the functions, each a ZELVORA_UDF_DUCKDB(f).
#define ZELVORA_UDF_DUCKDB_EXTENSION(...)                             \
  DUCKDB_EXTENSION_ENTRYPOINT(duckdb_connection connection,           \
                              duckdb_extension_info info,             \
                              duckdb_extension_access* access) {      \
    return ::zelvora::udf::duckdb::Register(connection, info, access, \
                                            {__VA_ARGS__});           \
  }

#endif  // ZELVORA_UDF_ENGINES_DUCKDB_H_
