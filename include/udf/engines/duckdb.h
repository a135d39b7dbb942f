// The DuckDB binding: any UDF of the SDK as a scalar function of a DuckDB
// loadable extension on DuckDB's C extension API (stable v1.2.0, so that one
// build loads in DuckDB 1.4 and 1.5). zelvora_add_udf(... ENGINES duckdb)
// generates the extension's one translation unit:
//
//   #define DUCKDB_EXTENSION_NAME dates
//   #include "udf/engines/duckdb.h"
//   #include "dates_functions.h"
//   ZELVORA_UDF_DUCKDB_EXTENSION(ZELVORA_UDF_DUCKDB(days_between),
//                                ZELVORA_UDF_DUCKDB(date_of))
//
// Its entry point, dates_init_c_api, registers each function under its C
// name (or the name given by ZELVORA_UDF_DUCKDB_AS(f, "name")),
// deterministic. DuckDB's built-in functions cannot be replaced: a function
// of the name of one (trim, lower, ...) fails the LOAD with an error that
// names it. The SDK's kinds are DuckDB's types:
//
//   kind       parameter                         result
//   string     VARCHAR (JSON casts to it)        VARCHAR, well-formed UTF-8
//   int32      BIGINT, from -2^31 to 2^31 - 1    INTEGER
//   int64      BIGINT                            BIGINT
//   double     DOUBLE                            DOUBLE
//   bool       BOOLEAN                           BOOLEAN
//   date       DATE, 0001-01-01 to 9999-12-31    DATE
//   timestamp  TIMESTAMP, from 1970-01-01 to     TIMESTAMP
//              the end of 9999 (UTC)
//
// An int32 is declared BIGINT so that every integer type DuckDB widens to
// BIGINT reaches it with one form of the function and no ambiguity. A row
// with a NULL in any argument gives NULL and the UDF is not called for it.
// An argument outside its range (an infinite date or timestamp included),
// or a result that its type cannot hold (Date 0, a Timestamp outside the
// range above, a string that is not UTF-8), is an error of the statement
// that names the function and the argument, e.g.
//
//   days_between: argument 2 must be a date from 0001-01-01 to 9999-12-31
//   add_days: the result must be a date from 0001-01-01 to 9999-12-31
//
// std::bad_alloc is "NAME: out of memory"; any other exception "NAME: the
// function failed" and its what(). No exception leaves a callback.
//
// DuckDB calls a function on many threads at once, a chunk of rows a call:
// each call has a ByteMemoryPool of its own, reset after each row once
// DuckDB has copied the row's string result into the output vector.
#ifndef ZELVORA_UDF_ENGINES_DUCKDB_H_
#define ZELVORA_UDF_ENGINES_DUCKDB_H_

#include <duckdb_extension.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <initializer_list>
#include <new>
#include <string_view>
#include <utility>

#include "base/mem_pool.h"
#include "base/type.h"
#include "udf/bindings/signature.h"
#include "udf/bindings/values.h"
#include "udf/zelvora_udf.h"

// DuckDB's function table, which the entry point fills in at load time.
DUCKDB_EXTENSION_EXTERN

namespace zelvora {
namespace udf {
namespace duckdb {

// TypeOf<kind>: a kind's DuckDB types, the C types of their vectors, and
// how a value is read from a parameter's vector (false when the SDK's type
// cannot hold it) and written to the result's (false when DuckDB's cannot).
// kRange says what Read and Write accept, for the error that refuses one.
template <Kind kind>
struct TypeOf;

template <>
struct TypeOf<Kind::kString> {
  static constexpr duckdb_type kParameter = DUCKDB_TYPE_VARCHAR;
  static constexpr duckdb_type kResult = DUCKDB_TYPE_VARCHAR;
  static constexpr const char kRange[] = "well-formed UTF-8";
  using In = duckdb_string_t;
  // A string of 12 bytes or fewer lives inside the struct, which stays
  // valid during the call.
  static bool Read(const duckdb_string_t& in, base::StringRef* value) {
    const uint32_t size = in.value.inlined.length;
    *value = base::StringRef(
        size, size <= 12 ? in.value.inlined.inlined : in.value.pointer.ptr);
    return true;
  }
  static bool Write(duckdb_vector out, idx_t row, const base::StringRef& v) {
    const std::string_view bytes(v.data_, v.size_);
    if (!IsUtf8(bytes)) return false;
    duckdb_vector_assign_string_element_len(out, row, bytes.data(),
                                            bytes.size());
    return true;
  }
};

// Stores value at row of a result vector of C type T.
template <typename T>
void Store(duckdb_vector out, idx_t row, T value) {
  static_cast<T*>(duckdb_vector_get_data(out))[row] = value;
}

// A kind whose values DuckDB stores as they are, as type.
template <typename T, duckdb_type type>
struct SameType {
  static constexpr duckdb_type kParameter = type;
  static constexpr duckdb_type kResult = type;
  static constexpr const char kRange[] = "";
  using In = T;
  static bool Read(T in, T* value) {
    *value = in;
    return true;
  }
  static bool Write(duckdb_vector out, idx_t row, T value) {
    Store(out, row, value);
    return true;
  }
};

template <>
struct TypeOf<Kind::kInt64> : SameType<int64_t, DUCKDB_TYPE_BIGINT> {};
template <>
struct TypeOf<Kind::kDouble> : SameType<double, DUCKDB_TYPE_DOUBLE> {};
template <>
struct TypeOf<Kind::kBool> : SameType<bool, DUCKDB_TYPE_BOOLEAN> {};

template <>
struct TypeOf<Kind::kInt32> {
  static constexpr duckdb_type kParameter = DUCKDB_TYPE_BIGINT;
  static constexpr duckdb_type kResult = DUCKDB_TYPE_INTEGER;
  static constexpr const char kRange[] =
      "an integer from -2147483648 to 2147483647";
  using In = int64_t;
  static bool Read(int64_t in, int32_t* value) {
    if (in < INT32_MIN || in > INT32_MAX) return false;
    *value = static_cast<int32_t>(in);
    return true;
  }
  static bool Write(duckdb_vector out, idx_t row, int32_t value) {
    Store(out, row, value);
    return true;
  }
};

// DATE counts days from 1970-01-01; its infinities lie outside every year.
template <>
struct TypeOf<Kind::kDate> {
  static constexpr duckdb_type kParameter = DUCKDB_TYPE_DATE;
  static constexpr duckdb_type kResult = DUCKDB_TYPE_DATE;
  static constexpr const char kRange[] = "a date from 0001-01-01 to 9999-12-31";
  using In = duckdb_date;
  static bool Read(duckdb_date in, base::Date* value) {
    return DateFromDays(in.days, value);
  }
  static bool Write(duckdb_vector out, idx_t row, base::Date value) {
    int64_t days = 0;
    if (!DaysOf(value, &days)) return false;
    Store(out, row, duckdb_date{static_cast<int32_t>(days)});
    return true;
  }
};

// TIMESTAMP counts microseconds from 1970-01-01 00:00:00; its infinities
// are the extremes of int64_t.
template <>
struct TypeOf<Kind::kTimestamp> {
  static constexpr duckdb_type kParameter = DUCKDB_TYPE_TIMESTAMP;
  static constexpr duckdb_type kResult = DUCKDB_TYPE_TIMESTAMP;
  static constexpr const char kRange[] =
      "a timestamp from 1970-01-01 00:00:00 to 9999-12-31 23:59:59.999999";
  using In = duckdb_timestamp;
  static bool Holds(int64_t micros) {
    return micros >= 0 && micros < kTimestampEnd;
  }
  static bool Read(duckdb_timestamp in, base::Timestamp* value) {
    if (!Holds(in.micros)) return false;
    value->ts_ = in.micros;
    return true;
  }
  static bool Write(duckdb_vector out, idx_t row, base::Timestamp value) {
    if (!Holds(value.ts_)) return false;
    Store(out, row, duckdb_timestamp{value.ts_});
    return true;
  }
};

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

template <auto f, size_t I>
using ArgumentType = TypeOf<Udf<decltype(f)>::template Argument<I>::kKind>;
template <auto f>
using ResultType = TypeOf<Udf<decltype(f)>::Result::kKind>;

// Reads row's arguments into values; returns 0, or the position (from 1)
// of the first argument that its SDK type cannot hold.
template <auto f, size_t... I>
size_t ReadRow(const Column* columns, idx_t row, Values<decltype(f)>& values,
               std::index_sequence<I...>) {
  size_t refused = 0;
  (void)((ArgumentType<f, I>::Read(
              static_cast<const typename ArgumentType<f, I>::In*>(
                  columns[I].data)[row],
              &std::get<I>(values)) ||
          (refused = I + 1, false)) &&
         ...);
  return refused;
}

// What argument i (from 0) of f accepts.
template <auto f, size_t... I>
const char* RangeOf(size_t i, std::index_sequence<I...>) {
  const char* ranges[] = {"", ArgumentType<f, I>::kRange...};
  return ranges[i + 1];
}

// The statement's error: the function's name, then the text.
template <typename... T>
void Fail(duckdb_function_info info, const char* format, T... values) {
  char message[256];
  std::snprintf(message, sizeof message, format, values...);
  duckdb_scalar_function_set_error(info, message);
}

// Computes f for each row of a chunk into output. The function's name is
// the callback's extra information.
template <auto f>
void Compute(duckdb_function_info info, duckdb_data_chunk input,
             duckdb_vector output) {
  constexpr size_t kArguments = Udf<decltype(f)>::kArguments;
  const auto* name =
      static_cast<const char*>(duckdb_scalar_function_get_extra_info(info));
  const idx_t rows = duckdb_data_chunk_get_size(input);
  std::array<Column, kArguments> columns{};
  for (size_t i = 0; i < kArguments; ++i) {
    duckdb_vector v = duckdb_data_chunk_get_vector(input, i);
    columns[i] = {duckdb_vector_get_data(v), duckdb_vector_get_validity(v)};
  }
  uint64_t* result_validity = nullptr;
  try {
    base::ByteMemoryPool pool(0);
    base::UDFContext ctx{&pool, nullptr};
    Values<decltype(f)> values;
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
      const size_t refused = ReadRow<f>(columns.data(), row, values,
                                        std::make_index_sequence<kArguments>());
      if (refused != 0) {
        return Fail(
            info, "%s: argument %zu must be %s", name, refused,
            RangeOf<f>(refused - 1, std::make_index_sequence<kArguments>()));
      }
      typename Udf<decltype(f)>::Result::Value out{};
      Call<f>(&ctx, values, &out);
      if (!ResultType<f>::Write(output, row, out)) {
        return Fail(info, "%s: the result must be %s", name,
                    ResultType<f>::kRange);
      }
      pool.Reset();
    }
  } catch (const std::bad_alloc&) {
    Fail(info, "%s: out of memory", name);
  } catch (const std::exception& e) {
    Fail(info, "%s: the function failed: %s", name, e.what());
  } catch (...) {
    Fail(info, "%s: the function failed", name);
  }
}

// A function of an extension: its SQL name and how it is declared.
struct Function {
  const char* name;
  void (*declare)(duckdb_scalar_function);
};

// Declares f's parameters, result and callback, by its C++ type.
template <auto f, size_t... I>
void Declare(duckdb_scalar_function function, std::index_sequence<I...>) {
  const duckdb_type parameters[] = {DUCKDB_TYPE_INVALID,
                                    ArgumentType<f, I>::kParameter...};
  for (size_t i = 1; i < sizeof parameters / sizeof parameters[0]; ++i) {
    duckdb_logical_type type = duckdb_create_logical_type(parameters[i]);
    duckdb_scalar_function_add_parameter(function, type);
    duckdb_destroy_logical_type(&type);
  }
  duckdb_logical_type result =
      duckdb_create_logical_type(ResultType<f>::kResult);
  duckdb_scalar_function_set_return_type(function, result);
  duckdb_destroy_logical_type(&result);
  duckdb_scalar_function_set_function(function, Compute<f>);
}

template <auto f>
void Declare(duckdb_scalar_function function) {
  Declare<f>(function,
             std::make_index_sequence<Udf<decltype(f)>::kArguments>());
}

// Registers each function as a scalar function of its name; on a failure,
// tells DuckDB which function it was and returns false.
inline bool Register(duckdb_connection connection, duckdb_extension_info info,
                     duckdb_extension_access* access,
                     std::initializer_list<Function> functions) {
  for (const Function& f : functions) {
    duckdb_scalar_function function = duckdb_create_scalar_function();
    duckdb_scalar_function_set_name(function, f.name);
    duckdb_scalar_function_set_extra_info(function, const_cast<char*>(f.name),
                                          nullptr);
    f.declare(function);
    const bool registered =
        duckdb_register_scalar_function(connection, function) == DuckDBSuccess;
    duckdb_destroy_scalar_function(&function);
    if (!registered) {
      char message[320];
      std::snprintf(message, sizeof message,
                    "%s: DuckDB did not register the function, which it "
                    "does for a name it has already (its built-in "
                    "functions cannot be replaced; the CMake variable "
                    "ZELVORA_DUCKDB_NAME_<function> names it otherwise)",
                    f.name);
      access->set_error(info, message);
      return false;
    }
  }
  return true;
}

}  // namespace duckdb
}  // namespace udf
}  // namespace zelvora

// A function of the extension, under its C name or under name.
#define ZELVORA_UDF_DUCKDB(f) ZELVORA_UDF_DUCKDB_AS(f, #f)
#define ZELVORA_UDF_DUCKDB_AS(f, name)         \
  ::zelvora::udf::duckdb::Function {           \
    name, &::zelvora::udf::duckdb::Declare<&f> \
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
