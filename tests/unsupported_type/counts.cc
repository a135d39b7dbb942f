// twice(n): 2 * n.
#include <cstdint>

#include "udf/zelvora_udf.h"

// Exports an unmangled symbol that returns its result through out; the doubled value must fit in
// int64_t.
extern "C" __attribute__((visibility("default"))) void twice(
    zelvora::base::UDFContext*, int64_t n, int64_t* out) {
  *out = 2 * n;
}
