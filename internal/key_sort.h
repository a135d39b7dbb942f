// The key sort of json_array_sort: puts (key, value) pairs in output order,
// ascending or descending by the keys' bytes, and keeps the first pair of
// each key. Keys and values stay where they lie: the sort moves records,
// not bytes.
#ifndef ZELVORA_INTERNAL_KEY_SORT_H_
#define ZELVORA_INTERNAL_KEY_SORT_H_

#include <algorithm>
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

// A key and its value, as places and sizes in the memory at a base that the
// sort is given, with the key's first sixteen bytes as two numbers. Left
// uninitialized on purpose: the sorts take room for many of them at once.
struct Pair {
  uint64_t rank;  // see Rank
  uint64_t next;  // see Next
  uint32_t key, key_size;
  uint32_t value, value_size;

  std::string_view Key(const char* base) const {
    return std::string_view(base + key, key_size);
  }
  std::string_view Value(const char* base) const {
    return std::string_view(base + value, value_size);
  }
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

// The key's eight bytes after the first eight as a big-endian number,
// zero-filled, not inverted: past equal ranks, it and the size order keys
// of up to 16 bytes. One load: the eight bytes that end where those do (at
// the key's end or its sixteenth byte), shifted past the rank's.
inline uint64_t Next(std::string_view key) {
  if (key.size() <= 8) return 0;
  const size_t end = std::min<size_t>(key.size(), 16);
  uint64_t next;
  std::memcpy(&next, key.data() + end - 8, 8);
  return __builtin_bswap64(next) << 8 * (16 - end);
}

// key and value lie at base, within its first 4 GiB.
inline Pair MakePair(const char* base, std::string_view key,
                     std::string_view value, bool desc) {
  return Pair{Rank(key, desc),
              Next(key),
              static_cast<uint32_t>(key.data() - base),
              static_cast<uint32_t>(key.size()),
              static_cast<uint32_t>(value.data() - base),
              static_cast<uint32_t>(value.size())};
}

// Output order of keys a and b of equal ranks, whose Next numbers are
// next_a and next_b: negative when a comes first, 0 for equal keys. Keys of
// up to 16 bytes are told apart by their numbers and sizes alone, without
// reading them.
inline int CompareEqualRanks(uint64_t next_a, std::string_view a,
                             uint64_t next_b, std::string_view b, bool desc) {
  int c;
  if (next_a != next_b) {
    c = next_a < next_b ? -1 : 1;
  } else if (a.size() <= 16 && b.size() <= 16) {
    c = (a.size() > b.size()) - (a.size() < b.size());
  } else {
    c = a.compare(b);
  }
  return desc ? (c < 0) - (c > 0) : c;
}

// Output order of the keys at base: negative when a's comes first, 0 for
// equal keys.
inline int CompareKeys(const Pair& a, const Pair& b, bool desc,
                       const char* base) {
  if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;
  return CompareEqualRanks(a.next, a.Key(base), b.next, b.Key(base), desc);
}

inline bool KeyBefore(const Pair& a, const Pair& b, bool desc,
                      const char* base) {
  return CompareKeys(a, b, desc, base) < 0;
}

// Sorts pairs[0, count), whose keys and values lie at base, stably into
// output order and keeps the first pair of each key at the front. Returns
// how many pairs are kept. room, when not null, holds count pairs that the
// sort may overwrite, in place of the second array it would otherwise take.
size_t SortFirstPerKey(Pair* pairs, size_t count, bool desc, const char* base,
                       Pair* room = nullptr);

}  // namespace zelvora::internal

#endif  // ZELVORA_INTERNAL_KEY_SORT_H_
