// The PostgreSQL binding: a UDF of any supported signature as a V1 function
// of a server module. A module's one translation unit includes the UDF's
// declarations, then this header, and names each function once:
//
//   #include "dates_functions.h"
//   #include "udf/engines/postgresql.h"
//   ZELVORA_POSTGRESQL_MODULE()
//   ZELVORA_POSTGRESQL_FUNCTION_NAMED(days_between, "a", "b")
//   ZELVORA_POSTGRESQL_ALIAS(days_between_v1, days_between)
//
// which defines zelvora_pg_days_between (and its pg_finfo_ record), the
// symbol that the extension's CREATE FUNCTION names, with the SQL names of
// its arguments for its errors (ZELVORA_POSTGRESQL_FUNCTION(days_between):
// "argument 1", ...), and
// days_between_v1, the same function under a symbol that an older script
// names. zelvora_add_udf() writes that unit and the script
// (ZelvoraUDF_postgresql.cmake). The SQL types, by the UDF's C++ types:
//
//   StringRef  text (json, jsonb)  int32_t    bigint (integer) in, integer out
//   int64_t    bigint              double     double precision
//   bool       boolean             Date       date
//   Timestamp  timestamptz
//
// An argument is read as the function's declaration in pg_proc types it
// (looked up once per call site): a string as text or json, the same bytes,
// or as jsonb, its text (JsonbToCString) unless the module reads it itself
// (Hooks below); an int32_t as bigint, as counts and clients' integers are,
// checked to fit, or as integer or smallint, as an older script may declare
// it. Every function is STRICT: a NULL argument gives NULL and the UDF is
// not called. Text reaches the UDF in UTF-8 (converted from the database's
// encoding) and its text result is read as UTF-8. What the UDF's types
// cannot hold is an error that names the function and the argument, never a
// changed value:
//
//   22003  an int32_t argument outside -2147483648..2147483647
//   22008  a date outside 0001-01-01..9999-12-31 (infinity included), a
//          timestamptz before 1970-01-01 00:00 UTC or past 9999 (the same
//          for a result: Date() or a Timestamp past 9999)
//   22P05  a text result holding a 0 byte (as PostgreSQL's JSON functions)
//   22021  a text result that is not UTF-8
//   54000  a text result longer than 1 GB
//   53200  std::bad_alloc, PostgreSQL's out of memory
//   XX000  any other exception
//
// PostgreSQL reports an error with a longjmp, which must not leave a frame
// that holds C++ objects: the arguments are read into trivially destructible
// values, the UDF runs in a noexcept frame that returns an outcome, and the
// error is raised after that frame is gone.
#ifndef ZELVORA_UDF_ENGINES_POSTGRESQL_H_
#define ZELVORA_UDF_ENGINES_POSTGRESQL_H_

#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

#include "udf/bindings/signature.h"
#include "udf/bindings/values.h"
#include "udf/zelvora_udf.h"

// PostgreSQL 15 leaves PGDLLEXPORT empty on Linux, and modules are compiled
// with hidden visibility: what the server looks up is made visible with it.
#ifndef PGDLLEXPORT
#define PGDLLEXPORT __attribute__((visibility("default")))
#endif
extern "C" {
#include "postgres.h"
// The server's other headers need postgres.h first.
#include "catalog/pg_type_d.h"
#include "fmgr.h"
#include "mb/pg_wchar.h"
#include "utils/builtins.h"
#include "utils/date.h"
#include "utils/jsonb.h"
#include "utils/lsyscache.h"
#include "utils/memutils.h"
#include "utils/timestamp.h"
}

namespace zelvora {
namespace udf {
namespace postgresql {

// Days and microseconds from 1970-01-01 to PostgreSQL's epoch, 2000-01-01.
constexpr int64_t kEpochDays = DaysFromCivil(2000, 1, 1);
constexpr int64_t kEpochMicros = kEpochDays * kMicrosPerDay;

// A UDF's call, done in a frame that PostgreSQL's errors never leave.
enum class Outcome {
  kResult,
  kRead,          // a hook read its argument: the UDF is to be called
  kBadDate,       // a Date result outside the years 1 to 9999
  kBadTimestamp,  // a Timestamp result before 1970 or past 9999
  kNulByte,
  kNotUtf8,
  kTooLong,  // a text result longer than the 1 GB a datum holds
  kOutOfMemory,
  kFailed,
};

// The I-th argument of a call, by its SQL name or as "argument I+1".
struct ArgumentName {
  char text[NAMEDATALEN + 16];
  ArgumentName(const char* const* names, int i) {
    if (names != nullptr && names[i] != nullptr) {
      strlcpy(text, names[i], sizeof text);
    } else {
      snprintf(text, sizeof text, "argument %d", i + 1);
    }
  }
};

// The SQL types that the call site's function declares for its arguments,
// read from pg_proc once per FmgrInfo (kept in fn_extra); InvalidOid where
// they are unknown, which reads as the generated script declares.
inline const Oid* DeclaredTypes(FunctionCallInfo fcinfo, int count) {
  FmgrInfo* flinfo = fcinfo->flinfo;
  if (flinfo == nullptr || count == 0) return nullptr;
  if (flinfo->fn_extra == nullptr) {
    auto* kept = static_cast<Oid*>(
        MemoryContextAllocZero(flinfo->fn_mcxt, sizeof(Oid) * count));
    Oid* types = nullptr;
    int declared = 0;
    get_func_signature(flinfo->fn_oid, &types, &declared);
    for (int i = 0; i < count && i < declared; ++i) kept[i] = types[i];
    pfree(types);
    flinfo->fn_extra = kept;
  }
  return static_cast<const Oid*>(flinfo->fn_extra);
}

// The argument readers: the I-th argument of the call, declared of type
// type, into value, or an error of the statement naming function and the
// argument (names: the SQL names, or null). Nothing here holds a C++ object
// with a destructor.
inline base::StringRef Utf8Text(const char* data, int size) {
  if (GetDatabaseEncoding() != PG_UTF8) {
    const char* converted = pg_server_to_any(data, size, PG_UTF8);
    if (converted != data) size = static_cast<int>(std::strlen(converted));
    data = converted;
  }
  return base::StringRef(static_cast<uint32_t>(size), data);
}

// text and json (the same bytes); jsonb is read after the others (Hooks).
inline void ReadArgument(FunctionCallInfo fcinfo, int i, Oid type, const char*,
                         const char* const*, base::StringRef* value) {
  if (type == JSONBOID) return;
  const text* t = PG_GETARG_TEXT_PP(i);
  *value = Utf8Text(VARDATA_ANY(t), VARSIZE_ANY_EXHDR(t));
}

inline void ReadArgument(FunctionCallInfo fcinfo, int i, Oid type,
                         const char* function, const char* const* names,
                         int32_t* value) {
  if (type == INT4OID) {
    *value = PG_GETARG_INT32(i);
    return;
  }
  if (type == INT2OID) {
    *value = PG_GETARG_INT16(i);
    return;
  }
  const int64 n = PG_GETARG_INT64(i);
  if (n < PG_INT32_MIN || n > PG_INT32_MAX) {
    ereport(ERROR, (errcode(ERRCODE_NUMERIC_VALUE_OUT_OF_RANGE),
                    errmsg("%s: %s must be from -2147483648 to 2147483647, "
                           "not " INT64_FORMAT,
                           function, ArgumentName(names, i).text, n)));
  }
  *value = static_cast<int32_t>(n);
}

inline void ReadArgument(FunctionCallInfo fcinfo, int i, Oid, const char*,
                         const char* const*, int64_t* value) {
  *value = PG_GETARG_INT64(i);
}

inline void ReadArgument(FunctionCallInfo fcinfo, int i, Oid, const char*,
                         const char* const*, double* value) {
  *value = PG_GETARG_FLOAT8(i);
}

inline void ReadArgument(FunctionCallInfo fcinfo, int i, Oid, const char*,
                         const char* const*, bool* value) {
  *value = PG_GETARG_BOOL(i);
}

inline void ReadArgument(FunctionCallInfo fcinfo, int i, Oid,
                         const char* function, const char* const* names,
                         base::Date* value) {
  if (!DateFromDays(int64_t{PG_GETARG_DATEADT(i)} + kEpochDays, value)) {
    ereport(ERROR, (errcode(ERRCODE_DATETIME_VALUE_OUT_OF_RANGE),
                    errmsg("%s: %s must be a date from 0001-01-01 to "
                           "9999-12-31",
                           function, ArgumentName(names, i).text)));
  }
}

inline void ReadArgument(FunctionCallInfo fcinfo, int i, Oid,
                         const char* function, const char* const* names,
                         base::Timestamp* value) {
  const TimestampTz t = PG_GETARG_TIMESTAMPTZ(i);
  if (t < -kEpochMicros || t >= kTimestampEnd - kEpochMicros) {
    ereport(ERROR, (errcode(ERRCODE_DATETIME_VALUE_OUT_OF_RANGE),
                    errmsg("%s: %s must be a timestamp from 1970-01-01 "
                           "00:00:00+00 to 9999-12-31 23:59:59.999999+00",
                           function, ArgumentName(names, i).text)));
  }
  *value = base::Timestamp(t + kEpochMicros);
}

// Whether the size bytes at bytes are UTF-8 that a text datum holds (no 0
// byte). ASCII, the common case, is read 8 bytes at a time; from the first
// other byte on, the server's check reads it.
inline Outcome TextOutcome(const char* bytes, int size) {
  constexpr uint64_t kLow = 0x0101010101010101, kHigh = 0x8080808080808080;
  int at = 0;
  for (; at + 8 <= size; at += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + at, 8);
    if (((word | ((word - kLow) & ~word)) & kHigh) != 0) break;
  }
  while (at < size && static_cast<unsigned char>(bytes[at] - 1) < 0x7f) ++at;
  if (at == size) return Outcome::kResult;
  const int valid =
      at + pg_encoding_verifymbstr(PG_UTF8, bytes + at, size - at);
  if (valid == size) return Outcome::kResult;
  return bytes[valid] == '\0' ? Outcome::kNulByte : Outcome::kNotUtf8;
}

// The result writers: the UDF's result as a datum of the call's memory
// context, or the outcome that PostgreSQL cannot hold it. They raise no
// error.
inline Outcome ResultDatum(const base::StringRef& out, Datum* datum) {
  if (out.size_ > MaxAllocSize - VARHDRSZ) return Outcome::kTooLong;
  const auto size = static_cast<int>(out.size_);
  const Outcome check = TextOutcome(out.data_, size);
  if (check != Outcome::kResult) return check;
  void* t = palloc_extended(VARHDRSZ + size, MCXT_ALLOC_NO_OOM);
  if (t == nullptr) return Outcome::kOutOfMemory;
  SET_VARSIZE(t, VARHDRSZ + size);
  if (size != 0) std::memcpy(VARDATA(t), out.data_, size);
  *datum = PointerGetDatum(t);
  return Outcome::kResult;
}

inline Outcome ResultDatum(int32_t out, Datum* datum) {
  *datum = Int32GetDatum(out);
  return Outcome::kResult;
}

inline Outcome ResultDatum(int64_t out, Datum* datum) {
  *datum = Int64GetDatum(out);
  return Outcome::kResult;
}

inline Outcome ResultDatum(double out, Datum* datum) {
  *datum = Float8GetDatum(out);
  return Outcome::kResult;
}

inline Outcome ResultDatum(bool out, Datum* datum) {
  *datum = BoolGetDatum(out);
  return Outcome::kResult;
}

inline Outcome ResultDatum(base::Date out, Datum* datum) {
  int64_t days = 0;
  if (!DaysOf(out, &days)) return Outcome::kBadDate;
  *datum = DateADTGetDatum(static_cast<DateADT>(days - kEpochDays));
  return Outcome::kResult;
}

inline Outcome ResultDatum(base::Timestamp out, Datum* datum) {
  if (out.ts_ < 0 || out.ts_ >= kTimestampEnd) return Outcome::kBadTimestamp;
  *datum = TimestampTzGetDatum(out.ts_ - kEpochMicros);
  return Outcome::kResult;
}

// Calls f on values with a pool of its own and writes its result's datum;
// the pool is gone when it returns.
template <auto f>
Outcome Compute(Values<decltype(f)>& values, Datum* datum) noexcept {
  try {
    base::ByteMemoryPool pool(0);
    base::UDFContext ctx{&pool, nullptr};
    typename Udf<decltype(f)>::Result::Value out{};
    Call<f>(&ctx, values, &out);
    return ResultDatum(out, datum);
  } catch (const std::bad_alloc&) {
    return Outcome::kOutOfMemory;
  } catch (...) {
    return Outcome::kFailed;
  }
}

// PostgreSQL's error for an outcome other than a result of function.
inline void Raise(Outcome outcome, const char* function) {
  switch (outcome) {
    case Outcome::kResult:
    case Outcome::kRead:
      break;
    case Outcome::kBadDate:
      ereport(ERROR, (errcode(ERRCODE_DATETIME_VALUE_OUT_OF_RANGE),
                      errmsg("%s: the result is not a date from 0001-01-01 "
                             "to 9999-12-31",
                             function)));
      break;
    case Outcome::kBadTimestamp:
      ereport(ERROR, (errcode(ERRCODE_DATETIME_VALUE_OUT_OF_RANGE),
                      errmsg("%s: the result is not a timestamp from "
                             "1970-01-01 00:00:00+00 to 9999-12-31 "
                             "23:59:59.999999+00",
                             function)));
      break;
    case Outcome::kNulByte:
      ereport(ERROR, (errcode(ERRCODE_UNTRANSLATABLE_CHARACTER),
                      errmsg("%s: the result holds a 0 byte, which text "
                             "cannot hold",
                             function)));
      break;
    case Outcome::kNotUtf8:
      ereport(ERROR, (errcode(ERRCODE_CHARACTER_NOT_IN_REPERTOIRE),
                      errmsg("%s: the result is not valid UTF-8", function)));
      break;
    case Outcome::kTooLong:
      ereport(ERROR, (errcode(ERRCODE_PROGRAM_LIMIT_EXCEEDED),
                      errmsg("%s: the result is longer than the 1 GB that "
                             "text holds",
                             function)));
      break;
    case Outcome::kOutOfMemory:
      ereport(ERROR, (errcode(ERRCODE_OUT_OF_MEMORY), errmsg("out of memory"),
                      errdetail("%s ran out of memory.", function)));
      break;
    case Outcome::kFailed:
      ereport(ERROR, (errcode(ERRCODE_INTERNAL_ERROR),
                      errmsg("%s: the function failed", function)));
      break;
  }
}

// What the binding does where a module may do otherwise. A module gives its
// own for a UDF f by specializing Hooks<f>, derived from DefaultHooks<f> and
// hiding the members it replaces, before ZELVORA_POSTGRESQL_FUNCTION(f):
//
//   ReadJsonb  reads a jsonb argument (of an argument of family json) into
//              *text, once the call's other arguments are in values, and
//              returns kRead; or answers the call itself, its result in
//              *result (kResult), or an outcome to raise. It runs in the
//              V1 function's frame: it may raise PostgreSQL's errors, so it
//              holds no C++ object with a destructor but in a frame of its
//              own that raises none.
//   Raise      raises PostgreSQL's error for an outcome other than a
//              result, with the call's values (text as read).
template <auto f>
struct DefaultHooks {
  using Arguments = Values<decltype(f)>;

  // jsonb's own text form, in UTF-8.
  static Outcome ReadJsonb(const Jsonb* value, base::StringRef* text,
                           Arguments&, Datum*) {
    const char* own =
        JsonbToCString(nullptr, const_cast<JsonbContainer*>(&value->root),
                       static_cast<int>(VARSIZE(value)));
    *text = Utf8Text(own, static_cast<int>(std::strlen(own)));
    return Outcome::kRead;
  }

  static void Raise(Outcome outcome, const char* function, const Arguments&) {
    postgresql::Raise(outcome, function);
  }
};

template <auto f>
struct Hooks : DefaultHooks<f> {};

template <auto f, size_t... I>
void ReadArguments(FunctionCallInfo fcinfo, const Oid* types,
                   const char* function, const char* const* names,
                   Values<decltype(f)>& values, std::index_sequence<I...>) {
  (ReadArgument(fcinfo, static_cast<int>(I),
                types != nullptr ? types[I] : InvalidOid, function, names,
                &std::get<I>(values)),
   ...);
}

// The jsonb arguments of the call, read by Hooks<f> once the others are:
// kRead when all are read, else the first other outcome.
template <auto f, size_t I = 0>
Outcome ReadJsonbArguments(FunctionCallInfo fcinfo, const Oid* types,
                           Values<decltype(f)>& values, Datum* datum) {
  using F = Udf<decltype(f)>;
  if constexpr (I == F::kArguments) {
    return Outcome::kRead;
  } else {
    if constexpr (F::template Argument<I>::kKind == Kind::kString) {
      if (types != nullptr && types[I] == JSONBOID) {
        const Outcome read = Hooks<f>::ReadJsonb(
            PG_GETARG_JSONB_P(I), &std::get<I>(values), values, datum);
        if (read != Outcome::kRead) return read;
      }
    }
    return ReadJsonbArguments<f, I + 1>(fcinfo, types, values, datum);
  }
}

// The V1 function of f, named function in SQL, its arguments names (or
// null).
template <auto f>
Datum Invoke(FunctionCallInfo fcinfo, const char* function,
             const char* const* names) {
  using F = Udf<decltype(f)>;
  static_assert(std::is_trivially_destructible_v<Values<decltype(f)>>,
                "the arguments' values must survive a PostgreSQL error");
  // The script declares the function STRICT; this holds for one redeclared
  // CALLED ON NULL INPUT too.
  for (size_t i = 0; i < F::kArguments; ++i) {
    if (PG_ARGISNULL(i)) PG_RETURN_NULL();
  }
  const Oid* types = DeclaredTypes(fcinfo, static_cast<int>(F::kArguments));
  Values<decltype(f)> values;
  ReadArguments<f>(fcinfo, types, function, names, values,
                   std::make_index_sequence<F::kArguments>());
  Datum datum = 0;
  Outcome outcome = ReadJsonbArguments<f>(fcinfo, types, values, &datum);
  if (outcome == Outcome::kRead) outcome = Compute<f>(values, &datum);
  Hooks<f>::Raise(outcome, function, values);
  if constexpr (F::Result::kKind == Kind::kString) {
    if (GetDatabaseEncoding() != PG_UTF8) {
      const text* t = DatumGetTextPP(datum);
      const char* bytes = VARDATA_ANY(t);
      const char* converted =
          pg_any_to_server(bytes, VARSIZE_ANY_EXHDR(t), PG_UTF8);
      if (converted != bytes)
        datum = PointerGetDatum(cstring_to_text(converted));
    }
  }
  return datum;
}

}  // namespace postgresql
}  // namespace udf
}  // namespace zelvora

// The module's magic block, once per module.
#define ZELVORA_POSTGRESQL_MODULE() \
  extern "C" {                      \
  PG_MODULE_MAGIC;                  \
  }

// zelvora_pg_<f>, the V1 function of the UDF f, and its info record;
// ..._NAMED gives the SQL names of its arguments, for its errors.
#define ZELVORA_POSTGRESQL_FUNCTION(f)                                  \
  extern "C" {                                                          \
  PG_FUNCTION_INFO_V1(zelvora_pg_##f);                                  \
  PGDLLEXPORT Datum zelvora_pg_##f(PG_FUNCTION_ARGS) {                  \
    return ::zelvora::udf::postgresql::Invoke<&f>(fcinfo, #f, nullptr); \
  }                                                                     \
  }

#define ZELVORA_POSTGRESQL_FUNCTION_NAMED(f, ...)                     \
  extern "C" {                                                        \
  PG_FUNCTION_INFO_V1(zelvora_pg_##f);                                \
  PGDLLEXPORT Datum zelvora_pg_##f(PG_FUNCTION_ARGS) {                \
    static const char* const names[] = {__VA_ARGS__};                 \
    static_assert(sizeof names / sizeof names[0] ==                   \
                      ::zelvora::udf::Udf<decltype(&f)>::kArguments,  \
                  "a name for each argument of " #f);                 \
    return ::zelvora::udf::postgresql::Invoke<&f>(fcinfo, #f, names); \
  }                                                                   \
  }

// symbol, the V1 function of f under a name of its own, for the scripts
// that name it.
#define ZELVORA_POSTGRESQL_ALIAS(symbol, f)    \
  extern "C" {                                 \
  PG_FUNCTION_INFO_V1(symbol);                 \
  PGDLLEXPORT Datum symbol(PG_FUNCTION_ARGS) { \
    return zelvora_pg_##f(fcinfo);             \
  }                                            \
  }

#endif  // ZELVORA_UDF_ENGINES_POSTGRESQL_H_
