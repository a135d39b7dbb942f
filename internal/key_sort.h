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

// The n <= 8 bytes at p as a big-endian number, zero-filled on the right:
// two such numbers order their bytes, where they differ, as memcmp would.
// Without a loop: short keys are the common case.
inline uint64_t BigEndian(const char* p, size_t n) {
  if (n >= 4) {
    uint32_t head, tail;
    std::memcpy(&head, p, 4);
    std::memcpy(&tail, p + n - 4, 4);  // overlaps head unless n is 8
    return uint64_t{__builtin_bswap32(head)} << 32 |
           uint64_t{__builtin_bswap32(tail)} << (64 - 8 * n);
  }
  if (n == 0) return 0;
  const auto byte = [p](size_t i) {
    return uint64_t{static_cast<unsigned char>(p[i])} << (56 - 8 * i);
  };
  return byte(0) | byte(n / 2) | byte(n - 1);
}

// The key's first eight bytes as a big-endian number, zero-filled, and
// inverted with desc: when two ranks differ they order the keys.
inline uint64_t Rank(std::string_view key, bool desc) {
  uint64_t rank;
  if (key.size() >= 8) {
    std::memcpy(&rank, key.data(), 8);
    rank = __builtin_bswap64(rank);
  } else {
    rank = BigEndian(key.data(), key.size());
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
// Past equal ranks, keys of up to 16 bytes are told apart by their next
// eight as numbers, without a call.
inline int CompareKeys(const Pair& a, const Pair& b, bool desc) {
  if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;
  int c;
  if (a.key_size <= 16 && b.key_size <= 16) {
    const uint64_t next_a =
        a.key_size <= 8 ? 0 : BigEndian(a.key + 8, a.key_size - 8);
    const uint64_t next_b =
        b.key_size <= 8 ? 0 : BigEndian(b.key + 8, b.key_size - 8);
    c = next_a != next_b
            ? (next_a < next_b ? -1 : 1)
            : (a.key_size > b.key_size) - (a.key_size < b.key_size);
  } else {
    c = a.Key().compare(b.Key());
  }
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
