// json_array_sort's own part of its PostgreSQL module, which the binding
// (udf/engines/postgresql.h) builds: the hook that reads a jsonb document
// in place, and the errors that name the document.
//
// In a UTF-8 database, when neither field name needs an escape in JSON, the
// (sort text, value) pairs are read from jsonb's binary form itself
// (jsonb_pairs.h) and the call is answered with no text written; with other
// names the function reads a text written for it (jsonb_text.h). Elsewhere
// the binding's reading, jsonb's own text converted to UTF-8, holds. A
// result holding \u0000 and running out of memory are PostgreSQL's errors,
// as for its JSON functions, the latter naming the document's size.
//
// The module's unit includes it after the binding's header.
#ifndef ZELVORA_ADAPTERS_POSTGRESQL_JSON_ARRAY_SORT_JSONB_H_
#define ZELVORA_ADAPTERS_POSTGRESQL_JSON_ARRAY_SORT_JSONB_H_

#include "json_array_sort.h"
#include "udf/engines/postgresql.h"

namespace zelvora {
namespace udf {
namespace postgresql {

template <>
struct Hooks<&json_array_sort> : DefaultHooks<&json_array_sort> {
  static Outcome ReadJsonb(const Jsonb* value, base::StringRef* text,
                           Arguments& values, Datum* result);
  static void Raise(Outcome outcome, const char* function,
                    const Arguments& values);
};

}  // namespace postgresql
}  // namespace udf
}  // namespace zelvora

#endif  // ZELVORA_ADAPTERS_POSTGRESQL_JSON_ARRAY_SORT_JSONB_H_
