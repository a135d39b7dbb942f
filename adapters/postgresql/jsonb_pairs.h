// AddJsonbPairs: json_array_sort's (sort text, value) pairs read from a
// jsonb value in place, with no text written for the function to parse.
//
// They are the pairs that the function finds in jsonb's own text form when
// the database is in UTF-8 (jsonb's strings are then the UTF-8 that the
// function reads, unescaped as it unescapes them) and neither name needs an
// escape in JSON (so that a key matches a name exactly when its bytes are
// the name's): for each element of the array that is an object whose fields
// of those two names hold strings, in the array's order. jsonb keeps one
// field per key, so that with equal names the value is the sort text.
//
// It calls nothing of PostgreSQL's, so that no error of the server leaves
// the caller's C++ frames. Include it after the server's headers.
#ifndef ZELVORA_ADAPTERS_POSTGRESQL_JSONB_PAIRS_H_
#define ZELVORA_ADAPTERS_POSTGRESQL_JSONB_PAIRS_H_

#include <string_view>

#include "internal/first_per_key.h"

// Adds the pairs of the value at root to values, whose span must be the
// value's binary form (the keys and values are views into it); false,
// adding none, when the value is not an array (the function's answer is
// then '').
bool AddJsonbPairs(const JsonbContainer* root, std::string_view order,
                   std::string_view column,
                   zelvora::internal::FirstPerKey& values);

#endif  // ZELVORA_ADAPTERS_POSTGRESQL_JSONB_PAIRS_H_
