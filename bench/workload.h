// Generated JSON arrays for the benchmarks: deterministic, row-like objects
//
//   {"id":17,"key":"q8z3k1m2","val":"item-4f2a91","qty":3}
//
// sorted by "key" and read at "val". One element in ten repeats the sort
// key of an earlier one, and one in twenty holds a number under "val".
#ifndef ZELVORA_BENCH_WORKLOAD_H_
#define ZELVORA_BENCH_WORKLOAD_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace zelvora {
namespace bench {

constexpr const char* kOrder = "key";
constexpr const char* kColumn = "val";

// An array of `objects` objects; the same seed gives the same text.
std::string MakeDocument(size_t objects, uint64_t seed = 42);

}  // namespace bench
}  // namespace zelvora

#endif  // ZELVORA_BENCH_WORKLOAD_H_
