// json_array_sort_postgresql: the PostgreSQL module of the extension
// json_array_sort, which offers the UDF json_array_sort as the SQL functions
//
//   json_array_sort(json_array text,  sort_field text, value_field text,
//                   n bigint DEFAULT -1, descending boolean DEFAULT false)
//   json_array_sort(json_array json,  ...)  -- its text as it is
//   json_array_sort(json_array jsonb, ...)  -- as on jsonb's own text form
//     -> text
//
// and, with n integer, as json_array_sort_int4: version 1.0's functions,
// under the name that updating to 1.1 gives them, which what was built on
// 1.0 keeps calling. All are IMMUTABLE STRICT PARALLEL SAFE
// (json_array_sort--1.1.sql, json_array_sort--1.0--1.1.sql). PostgreSQL
// is the host here: each call gets a ByteMemoryPool of its own, the UDF's
// result is copied into a text datum of the call's memory context, and the
// pool is released before the function returns. The arguments become the
// UDF's as a PostgreSQL user expects:
//
//   - a NULL argument gives NULL (STRICT: the function is not called);
//   - text that is not a JSON array gives '';
//   - n is read as the UDF reads it, an unsigned 32-bit count: negative means
//     all; a bigint n outside the 32-bit range is an error naming
//     json_array_sort (SQLSTATE 22003);
//   - in a database whose encoding is not UTF-8, the text arguments are
//     converted to UTF-8 and the result back; a result that the database
//     encoding cannot hold is PostgreSQL's conversion error;
//   - a result holding a 0 byte (a value with \u0000) is an error of class
//     untranslatable_character, as in PostgreSQL's own JSON functions;
//   - running out of memory is PostgreSQL's out-of-memory error.
//
// Install it with `cmake --install BUILD --component postgresql`, then
// `CREATE EXTENSION json_array_sort;` in each database.
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

#include "internal/first_per_key.h"
#include "internal/joined_values.h"
#include "json_array_sort.h"
#include "udf/zelvora_udf.h"

// PostgreSQL 15 leaves PGDLLEXPORT empty on Linux, and the module is
// compiled with hidden visibility: the symbols that the server looks up are
// marked visible with it here, as PostgreSQL 16 does itself.
#define PGDLLEXPORT __attribute__((visibility("default")))
extern "C" {
#include "postgres.h"
// The server's other headers need postgres.h first.
#include "fmgr.h"
#include "lib/stringinfo.h"
#include "mb/pg_wchar.h"
#include "utils/builtins.h"
#include "utils/jsonb.h"

PG_MODULE_MAGIC;
}

#include "jsonb_pairs.h"
#include "jsonb_text.h"

using zelvora::base::ByteMemoryPool;
using zelvora::base::StringRef;
using zelvora::base::UDFContext;
using zelvora::base::ViewOf;
using zelvora::internal::FirstPerKey;
using zelvora::internal::JoinedSize;
using zelvora::internal::WriteJoined;

namespace {

// UTF-8 bytes for the UDF. A text datum is shorter than 1 GB, so its size
// fits a StringRef.
struct Utf8 {
  const char* data;
  uint32_t size;
};

enum class Outcome { kResult, kNulByte, kOutOfMemory, kFailed };

// A text datum of size bytes, palloc'd in the current memory context, or
// null when memory is short. The result of a call is shorter than its
// document (each value loses at least its quotes), so size is a valid text
// size; the flags keep palloc from raising errors.
text* NewText(size_t size) {
  void* datum =
      palloc_extended(VARHDRSZ + size, MCXT_ALLOC_HUGE | MCXT_ALLOC_NO_OOM);
  if (datum != nullptr) SET_VARSIZE(datum, VARHDRSZ + size);
  return static_cast<text*>(datum);
}

// Calls the UDF and copies its result into a text datum palloc'd in the
// current memory context. It and SortJsonbToText are the only frames with
// C++ objects in them: they raise no PostgreSQL error (which would jump over
// the destructors) and let no exception out, so the caller reports the
// outcome once those objects are gone.
Outcome SortToText(Utf8 json, Utf8 order, Utf8 column, int32_t n, bool desc,
                   text** result) noexcept {
  try {
    ByteMemoryPool pool(0);
    UDFContext ctx{&pool, nullptr};
    StringRef json_ref(json.size, json.data);
    StringRef order_ref(order.size, order.data);
    StringRef column_ref(column.size, column.data);
    StringRef out;
    json_array_sort(&ctx, &json_ref, &order_ref, &column_ref, n, desc, &out);
    const std::string_view bytes = ViewOf(out);
    if (std::memchr(bytes.data(), 0, bytes.size()) != nullptr) {
      return Outcome::kNulByte;
    }
    *result = NewText(bytes.size());
    if (*result == nullptr) return Outcome::kOutOfMemory;
    std::memcpy(VARDATA(*result), bytes.data(), bytes.size());
    return Outcome::kResult;
  } catch (const std::bad_alloc&) {
    return Outcome::kOutOfMemory;
  } catch (...) {
    return Outcome::kFailed;
  }
}

// The function's answer for the jsonb value at root, whose binary form is
// size bytes, read in place (jsonb_pairs.h, whose conditions the caller
// checks), into a text datum as SortToText writes one.
Outcome SortJsonbToText(const JsonbContainer* root, uint32 size,
                        const JsonbFields& fields, int32_t n, bool desc,
                        text** result) noexcept {
  try {
    // The pairs lie in the binary form: the keys and values are its bytes.
    FirstPerKey values(static_cast<uint32_t>(n), desc,
                       reinterpret_cast<const char*>(root), size);
    if (AddJsonbPairs(root, fields.order, fields.column, values)) {
      values.Finish();
    }
    const size_t joined = JoinedSize(values);
    *result = NewText(joined);
    if (*result == nullptr) return Outcome::kOutOfMemory;
    WriteJoined(values, VARDATA(*result));
    if (std::memchr(VARDATA(*result), 0, joined) != nullptr) {
      return Outcome::kNulByte;
    }
    return Outcome::kResult;
  } catch (const std::bad_alloc&) {
    return Outcome::kOutOfMemory;
  } catch (...) {
    return Outcome::kFailed;
  }
}

// The bytes of a text argument in UTF-8: the datum's own in a UTF-8
// database, else a converted copy (PostgreSQL's error when it cannot be).
Utf8 Utf8Text(const char* data, int size) {
  if (GetDatabaseEncoding() != PG_UTF8) {
    const char* converted = pg_server_to_any(data, size, PG_UTF8);
    if (converted != data) size = static_cast<int>(std::strlen(converted));
    data = converted;
  }
  return {data, static_cast<uint32_t>(size)};
}

Utf8 Utf8Argument(FunctionCallInfo fcinfo, int arg) {
  const text* t = PG_GETARG_TEXT_PP(arg);
  return Utf8Text(VARDATA_ANY(t), VARSIZE_ANY_EXHDR(t));
}

// PostgreSQL's error for an outcome other than a result, of a call on a
// document of size bytes; called once the C++ frames are gone.
void Raise(Outcome outcome, uint32 size) {
  switch (outcome) {
    case Outcome::kResult:
      break;
    case Outcome::kNulByte:
      ereport(ERROR,
              (errcode(ERRCODE_UNTRANSLATABLE_CHARACTER),
               errmsg("json_array_sort: \\u0000 cannot be converted to text"),
               errdetail("A value of the result holds \\u0000.")));
      break;
    case Outcome::kOutOfMemory:
      ereport(ERROR,
              (errcode(ERRCODE_OUT_OF_MEMORY), errmsg("out of memory"),
               errdetail("json_array_sort ran out of memory on a document "
                         "of %u bytes.",
                         size)));
      break;
    case Outcome::kFailed:
      ereport(ERROR, (errcode(ERRCODE_INTERNAL_ERROR),
                      errmsg("json_array_sort: the function failed")));
      break;
  }
}

// n of a bigint form, argument 3, as the UDF takes it: the error of the
// statement when it is outside the 32-bit range.
int32 Int8Count(FunctionCallInfo fcinfo) {
  const int64 n = PG_GETARG_INT64(3);
  if (n < PG_INT32_MIN || n > PG_INT32_MAX) {
    ereport(ERROR, (errcode(ERRCODE_NUMERIC_VALUE_OUT_OF_RANGE),
                    errmsg("json_array_sort: n must be from -2147483648 to "
                           "2147483647, not " INT64_FORMAT,
                           n)));
  }
  return static_cast<int32>(n);
}

// The UDF's answer for json, the text of argument 0, with n and the other
// arguments of the call.
Datum SortJson(FunctionCallInfo fcinfo, Utf8 json, int32 n) {
  const Utf8 order = Utf8Argument(fcinfo, 1);
  const Utf8 column = Utf8Argument(fcinfo, 2);
  const bool desc = PG_GETARG_BOOL(4);

  text* result = nullptr;
  Raise(SortToText(json, order, column, n, desc, &result), json.size);
  if (GetDatabaseEncoding() != PG_UTF8) {
    const char* bytes = VARDATA(result);
    const char* converted =
        pg_any_to_server(bytes, VARSIZE(result) - VARHDRSZ, PG_UTF8);
    if (converted != bytes) result = cstring_to_text(converted);
  }
  PG_RETURN_TEXT_P(result);
}

// The answer for the jsonb value of argument 0, with n and the other
// arguments of the call: that of the value's text, in which jsonb has
// already collapsed duplicate keys and reordered fields. In a UTF-8
// database it is read in place where it can be (jsonb_pairs.h), else from a
// text written for the function (jsonb_text.h). Elsewhere the text is
// jsonb's own, whose conversion to UTF-8 checks every string, as it does for
// that text given as text.
Datum SortJsonb(FunctionCallInfo fcinfo, int32 n) {
  Jsonb* jb = PG_GETARG_JSONB_P(0);  // JsonbToCString takes it so
  const uint32 size = VARSIZE(jb) - VARHDRSZ;
  if (GetDatabaseEncoding() != PG_UTF8) {
    char* own = JsonbToCString(nullptr, &jb->root, static_cast<int>(size));
    const Datum result =
        SortJson(fcinfo, Utf8Text(own, static_cast<int>(std::strlen(own))), n);
    pfree(own);
    return result;
  }
  const text* order = PG_GETARG_TEXT_PP(1);
  const text* column = PG_GETARG_TEXT_PP(2);
  const JsonbFields fields{
      std::string_view(VARDATA_ANY(order), VARSIZE_ANY_EXHDR(order)),
      std::string_view(VARDATA_ANY(column), VARSIZE_ANY_EXHDR(column))};
  if (NeedsNoEscape(fields.order) && NeedsNoEscape(fields.column)) {
    text* result = nullptr;
    Raise(
        SortJsonbToText(&jb->root, size, fields, n, PG_GETARG_BOOL(4), &result),
        size);
    PG_RETURN_TEXT_P(result);
  }
  StringInfoData json;
  initStringInfo(&json);
  enlargeStringInfo(&json, VARSIZE(jb));
  JsonbText(&json, &jb->root, size, fields);
  const Datum result = SortJson(fcinfo, Utf8Text(json.data, json.len), n);
  pfree(json.data);
  return result;
}

}  // namespace

extern "C" {

// json_array_sort(text or json, ..., n bigint, ...): the document's bytes
// as they are.
PG_FUNCTION_INFO_V1(json_array_sort_text_int8);
PGDLLEXPORT Datum json_array_sort_text_int8(PG_FUNCTION_ARGS) {
  return SortJson(fcinfo, Utf8Argument(fcinfo, 0), Int8Count(fcinfo));
}

// json_array_sort(jsonb, ..., n bigint, ...).
PG_FUNCTION_INFO_V1(json_array_sort_jsonb_int8);
PGDLLEXPORT Datum json_array_sort_jsonb_int8(PG_FUNCTION_ARGS) {
  return SortJsonb(fcinfo, Int8Count(fcinfo));
}

// json_array_sort_int4(text or json, ..., n integer, ...), 1.0's
// json_array_sort.
PG_FUNCTION_INFO_V1(json_array_sort_text);
PGDLLEXPORT Datum json_array_sort_text(PG_FUNCTION_ARGS) {
  return SortJson(fcinfo, Utf8Argument(fcinfo, 0), PG_GETARG_INT32(3));
}

// json_array_sort_int4(jsonb, ..., n integer, ...).
PG_FUNCTION_INFO_V1(json_array_sort_jsonb);
PGDLLEXPORT Datum json_array_sort_jsonb(PG_FUNCTION_ARGS) {
  return SortJsonb(fcinfo, PG_GETARG_INT32(3));
}

}  // extern "C"
