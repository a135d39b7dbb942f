// The result of json_array_sort: the values that FirstPerKey kept, in
// output order, joined with ",".
#ifndef ZELVORA_INTERNAL_JOINED_VALUES_H_
#define ZELVORA_INTERNAL_JOINED_VALUES_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "first_per_key.h"

namespace zelvora::internal {

// The size of the values joined with ",", so that the result is taken from
// memory in one piece.
inline size_t JoinedSize(const FirstPerKey& firsts) {
  const FirstPerKey::Values values = firsts.Kept();
  const size_t count = values.size();
  size_t size = count == 0 ? 0 : count - 1;  // the commas
  for (size_t i = 0; i < count; ++i) size += values[i].size();
  return size;
}

// Writes s at to and returns the end. Most values are short: 8 to 16 bytes
// go as two 8-byte words (overlapping when shorter than 16), without a call.
inline char* WriteBytes(char* to, std::string_view s) {
  const size_t n = s.size();
  if (n >= 8 && n <= 16) {
    uint64_t head, tail;
    std::memcpy(&head, s.data(), 8);
    std::memcpy(&tail, s.data() + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else if (n != 0) {
    std::memcpy(to, s.data(), n);
  }
  return to + n;
}

// Writes the values joined with "," at to.
inline void WriteJoined(const FirstPerKey& firsts, char* to) {
  const FirstPerKey::Values values = firsts.Kept();
  const size_t count = values.size();
  for (size_t i = 0; i < count; ++i) {
    // The values lie in memory in arrival order, so in output
    // order each is a fresh cache line: ask for some ahead.
    if (i + 16 < count) __builtin_prefetch(values[i + 16].data());
    to = WriteBytes(to, values[i]);
    if (i + 1 < count) *to++ = ',';
  }
}

}  // namespace zelvora::internal

#endif  // ZELVORA_INTERNAL_JOINED_VALUES_H_
