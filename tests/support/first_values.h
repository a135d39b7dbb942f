// The end that both oracles, the reference build and the scanner build,
// share: the first value seen for each sort key, ordered, cut to the count
// and joined into the pool. Only what comes after the JSON is shared.
#ifndef ZELVORA_TESTS_SUPPORT_FIRST_VALUES_H_
#define ZELVORA_TESTS_SUPPORT_FIRST_VALUES_H_

#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>

#include "udf/zelvora_udf.h"

namespace zelvora {
namespace oracle {

// Sort text -> the value of the first element that held it.
using FirstValues = std::map<std::string, std::string>;

// Writes to out the values of the first n keys (the last n, largest first,
// when desc is set) joined with ",", in memory taken from ctx->pool, which
// an empty result takes its place in all the same. n is a count of unsigned
// 32 bits: a negative n asks for every value.
inline void PutJoined(const FirstValues& first_values, int32_t n, bool desc,
                      base::UDFContext* ctx, base::StringRef* out) {
  const uint32_t wanted = static_cast<uint32_t>(n);
  uint32_t taken = 0;
  std::stringstream joined;
  auto take = [&](auto it, auto end) {
    for (; it != end && taken < wanted; ++it, ++taken) {
      if (taken != 0) joined << ',';
      joined << it->second;
    }
  };
  if (desc) {
    take(first_values.rbegin(), first_values.rend());
  } else {
    take(first_values.begin(), first_values.end());
  }
  const std::string result = joined.str();
  char* bytes = ctx->pool->Alloc(result.size());
  std::memcpy(bytes, result.data(), result.size());
  out->data_ = bytes;
  out->size_ = static_cast<uint32_t>(result.size());
}

}  // namespace oracle
}  // namespace zelvora

#endif  // ZELVORA_TESTS_SUPPORT_FIRST_VALUES_H_
