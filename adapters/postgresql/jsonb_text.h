// JsonbText: the JSON text of a jsonb value, written straight from jsonb's
// binary form, for json_array_sort to read.
//
// It is the text that jsonb's output function writes (the same keys in the
// same order, the same strings with the same escapes), but with no blank
// after ',' and ':', every number written as 0, every container but the
// value itself and the objects among its elements written as 0 too, and in
// each of those objects only the fields whose key is one of the names
// looked up (or needs an escape, whose text the function matches). In a
// UTF-8 database no answer of json_array_sort can tell the two apart, since
// the function never returns a number, skips every element that is not an
// object and every value that is not a string, and reads no other field of
// an element; this one costs a fraction of the other, whose numbers each go
// through numeric_out, and is written to a depth of two however deep the
// value. (Elsewhere the conversion to UTF-8 reads every string.)
//
// Include it after the server's headers (postgres.h, lib/stringinfo.h,
// utils/jsonb.h).
#ifndef ZELVORA_ADAPTERS_POSTGRESQL_JSONB_TEXT_H_
#define ZELVORA_ADAPTERS_POSTGRESQL_JSONB_TEXT_H_

#include <string_view>

// The two field names of a call, in the database's encoding, as jsonb holds
// its keys.
struct JsonbFields {
  std::string_view order;
  std::string_view column;
};

// Whether name holds no byte that JSON escapes (", \ and the controls), so
// that it is its own text.
bool NeedsNoEscape(std::string_view name);

// Appends the text of the value at root, whose binary form is size bytes, to
// out; PostgreSQL's error when the text would pass 1 GB.
void JsonbText(StringInfo out, const JsonbContainer* root, uint32 size,
               const JsonbFields& fields);

#endif  // ZELVORA_ADAPTERS_POSTGRESQL_JSONB_TEXT_H_
