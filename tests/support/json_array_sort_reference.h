// The reference build of json_array_sort: the same job done the plain way,
// written from the function's documented behaviour and sharing no code with
// the library. The differential test holds the library to it, and the
// benchmarks measure the library beside it.
#ifndef ZELVORA_TESTS_SUPPORT_JSON_ARRAY_SORT_REFERENCE_H_
#define ZELVORA_TESTS_SUPPORT_JSON_ARRAY_SORT_REFERENCE_H_

#include <cstdint>

#include "udf/zelvora_udf.h"

namespace zelvora {
namespace reference {

// Gives what json_array_sort gives and takes what it takes from ctx->pool:
// one Alloc of the result's size for a JSON array, nothing for other text.
void json_array_sort_reference(base::UDFContext* ctx,
                               base::StringRef* json_array,
                               base::StringRef* order, base::StringRef* column,
                               int32_t n, bool desc, base::StringRef* out);

}  // namespace reference
}  // namespace zelvora

#endif  // ZELVORA_TESTS_SUPPORT_JSON_ARRAY_SORT_REFERENCE_H_
