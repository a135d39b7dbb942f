// The key sort of json_array_sort: puts (key, value) pairs in output order,
// ascending or descending by the keys' bytes, and keeps the first pair of
// each key. Keys and values are views: the sort moves records, not bytes.
#ifndef ZELVORA_INTERNAL_KEY_SORT_H_
#define ZELVORA_INTERNAL_KEY_SORT_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace zelvora::internal {

// Longest range that is sorted by insertion rather than by merging; the
// bucket sort leaves ranges this short to it.
constexpr size_t kInsertionSortMax = 16;
// Most pairs one bucket may take; a fuller one sends all the pairs to the
// comparison sort instead.
constexpr size_t kBucketLoadMax = 32;
// Fewest pairs that are radix-sorted on their ranks' leading bytes; fewer go
// to the buckets.
constexpr size_t kRadixSortMin = 1024;
// Most pairs whose bucket sort works in room on the stack, not the heap.
constexpr size_t kBucketStackPairs = 64;

// A key and its value, with the key's rank. Left uninitialized on purpose:
// the sorts take room for many of them at once.
struct Pair {
  uint64_t rank;  // see Rank
  const char* key;
  const char* value;
  uint32_t key_size, value_size;

  std::string_view Key() const { return std::string_view(key, key_size); }
  std::string_view Value() const { return std::string_view(value, value_size); }
};

// The key's first eight bytes as a big-endian number, zero-filled, and
// inverted with desc: when two ranks differ they order the keys.
inline uint64_t Rank(std::string_view key, bool desc) {
  uint64_t rank = 0;
  if (key.size() >= 8) {
    std::memcpy(&rank, key.data(), 8);
    rank = __builtin_bswap64(rank);
  } else {
    for (size_t i = 0; i < 8; ++i) {
      rank =
          rank << 8 | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0);
    }
  }
  return desc ? ~rank : rank;
}

// key and value must fit the 32-bit sizes.
inline Pair MakePair(std::string_view key, std::string_view value, bool desc) {
  return Pair{Rank(key, desc), key.data(), value.data(),
              static_cast<uint32_t>(key.size()),
              static_cast<uint32_t>(value.size())};
}

// Output order of the keys: negative when a's comes first, 0 for equal keys.
inline int CompareKeys(const Pair& a, const Pair& b, bool desc) {
  if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;
  const int c = a.Key().compare(b.Key());
  return desc ? (c < 0) - (c > 0) : c;
}

inline bool KeyBefore(const Pair& a, const Pair& b, bool desc) {
  return CompareKeys(a, b, desc) < 0;
}

// Sorts pairs[0, count) stably into output order and keeps the first pair
// of each key at the front. Returns how many pairs are kept. room, when not
// null, holds count pairs that the sort may overwrite, in place of the
// second array it would otherwise take.
size_t SortFirstPerKey(Pair* pairs, size_t count, bool desc,
                       Pair* room = nullptr);

}  // namespace zelvora::internal

#endif  // ZELVORA_INTERNAL_KEY_SORT_H_
