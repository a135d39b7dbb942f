// The straightforward json_array_sort, kept as the oracle that the fast
// library function is checked and measured against: a std::string copy of
// the input, a std::map of copied strings and a std::stringstream. Same
// parameters, same results, same use of the pool.
#ifndef ZELVORA_TESTS_JSON_ARRAY_SORT_REFERENCE_H_
#define ZELVORA_TESTS_JSON_ARRAY_SORT_REFERENCE_H_

#include <cstdint>

#include "udf/zelvora_udf.h"

namespace zelvora {
namespace reference {

void json_array_sort_reference(base::UDFContext* ctx,
                               base::StringRef* json_array,
                               base::StringRef* order, base::StringRef* column,
                               int32_t n, bool desc, base::StringRef* out);

}  // namespace reference
}  // namespace zelvora

#endif  // ZELVORA_TESTS_JSON_ARRAY_SORT_REFERENCE_H_
