// The prototype of json_array_sort, for the code of this project that calls
// it: the reference host, the SQLite extension, the fuzzer, the benchmarks
// and the tests. json_array_sort.cc includes it too, so that the definition
// is checked against it. It is not installed: a host engine knows the
// function by its name and calling convention alone.
#ifndef ZELVORA_JSON_ARRAY_SORT_H_
#define ZELVORA_JSON_ARRAY_SORT_H_

#include <cstdint>

#include "udf/zelvora_udf.h"

extern "C" void json_array_sort(zelvora::base::UDFContext* ctx,
                                zelvora::base::StringRef* json_array,
                                zelvora::base::StringRef* order,
                                zelvora::base::StringRef* column, int32_t n,
                                bool desc, zelvora::base::StringRef* out);

// The function's address, as a host resolves it with dlsym.
using JsonArraySortFn = decltype(&json_array_sort);

#endif  // ZELVORA_JSON_ARRAY_SORT_H_
