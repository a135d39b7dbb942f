// The hook of json_array_sort_jsonb.h: the walk of a jsonb document in place
// and json_array_sort's own errors.
#include "json_array_sort_jsonb.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

#include "internal/first_per_key.h"
#include "internal/joined_values.h"

extern "C" {
#include "lib/stringinfo.h"
}

#include "jsonb_pairs.h"
#include "jsonb_text.h"

namespace zelvora {
namespace udf {
namespace postgresql {
namespace {

using ::zelvora::internal::FirstPerKey;

// The answer for the jsonb value at root, whose binary form is size bytes,
// read in place (jsonb_pairs.h, whose conditions the caller checks), as a
// text datum of the call's memory context. It holds C++ objects, so it
// raises no PostgreSQL error and lets no exception out.
Outcome SortInPlace(const JsonbContainer* root, uint32 size,
                    const JsonbFields& fields, int32_t n, bool desc,
                    Datum* result) noexcept {
  try {
    // The pairs lie in the binary form: the keys and values are its bytes.
    FirstPerKey values(static_cast<uint32_t>(n), desc,
                       reinterpret_cast<const char*>(root), size);
    if (AddJsonbPairs(root, fields.order, fields.column, values)) {
      values.Finish();
    }
    // Shorter than the document, so a valid text size.
    const size_t joined = ::zelvora::internal::JoinedSize(values);
    void* t =
        palloc_extended(VARHDRSZ + joined, MCXT_ALLOC_HUGE | MCXT_ALLOC_NO_OOM);
    if (t == nullptr) return Outcome::kOutOfMemory;
    SET_VARSIZE(t, VARHDRSZ + joined);
    ::zelvora::internal::WriteJoined(values, VARDATA(t));
    *result = PointerGetDatum(t);
    return TextOutcome(VARDATA(t), static_cast<int>(joined));
  } catch (const std::bad_alloc&) {
    return Outcome::kOutOfMemory;
  } catch (...) {
    return Outcome::kFailed;
  }
}

}  // namespace

Outcome Hooks<&json_array_sort>::ReadJsonb(const Jsonb* value,
                                           base::StringRef* text,
                                           Arguments& values, Datum* result) {
  if (GetDatabaseEncoding() != PG_UTF8) {
    return DefaultHooks::ReadJsonb(value, text, values, result);
  }
  // The names are the UTF-8 that jsonb's keys are in.
  const uint32 size = VARSIZE(value) - VARHDRSZ;
  const JsonbFields fields{base::ViewOf(std::get<1>(values)),
                           base::ViewOf(std::get<2>(values))};
  if (NeedsNoEscape(fields.order) && NeedsNoEscape(fields.column)) {
    // The document, for the errors: its binary form.
    *text = base::StringRef(size, reinterpret_cast<const char*>(&value->root));
    return SortInPlace(&value->root, size, fields, std::get<3>(values),
                       std::get<4>(values), result);
  }
  StringInfoData json;
  initStringInfo(&json);
  enlargeStringInfo(&json, static_cast<int>(VARSIZE(value)));
  JsonbText(&json, &value->root, size, fields);
  *text = base::StringRef(static_cast<uint32_t>(json.len), json.data);
  return Outcome::kRead;
}

void Hooks<&json_array_sort>::Raise(Outcome outcome, const char* function,
                                    const Arguments& values) {
  switch (outcome) {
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
                         std::get<0>(values).size_)));
      break;
    default:
      DefaultHooks::Raise(outcome, function, values);
  }
}

}  // namespace postgresql
}  // namespace udf
}  // namespace zelvora
