// The key sort of json_array_sort, and the collection of first values per
// key built on it, on generated pairs without JSON, held to std::stable_sort
// and a first-of-each-key pass. The sizes are taken around each threshold,
// so that every way of sorting and collecting is met however they are set.
#include "internal/key_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/first_per_key.h"

namespace {

using zelvora::internal::FirstPerKey;
using zelvora::internal::kBucketLoadMax;
using zelvora::internal::kBucketStackPairs;
using zelvora::internal::kInsertionSortMax;
using zelvora::internal::kRadixSortMin;
using zelvora::internal::MakePair;
using zelvora::internal::Pair;
using zelvora::internal::SortFirstPerKey;

using Rng = std::mt19937_64;  // the same sequence on every platform
using KeyValues = std::vector<std::pair<std::string, std::string>>;

std::string RandomBytes(Rng& rng, size_t most, int first = 0, int span = 256) {
  std::string s(rng() % (most + 1), '\0');
  for (char& c : s) c = static_cast<char>(first + rng() % span);
  return s;
}

// Keys that tell apart at their first byte, anywhere in their range.
std::vector<std::string> Spread(Rng& rng, size_t count) {
  std::vector<std::string> keys;
  for (size_t i = 0; i < count; ++i) keys.push_back(RandomBytes(rng, 12));
  return keys;
}

// Keys that share their first eight bytes: all of one rank.
std::vector<std::string> AlikeInEightBytes(Rng& rng, size_t count) {
  std::vector<std::string> keys;
  for (size_t i = 0; i < count; ++i) {
    keys.push_back("commonpr" + RandomBytes(rng, 4, 'a', 4));
  }
  return keys;
}

// Keys that share their first eight bytes and go on for 0 to 12 more, of
// zero, 'a' and 0xff bytes: every length of what follows the rank, either
// side of 16 bytes, and zero bytes against the end of a shorter key.
std::vector<std::string> AlikeThenLonger(Rng& rng, size_t count) {
  static const char kTail[] = {'\0', 'a', '\xff'};
  std::vector<std::string> keys;
  for (size_t i = 0; i < count; ++i) {
    std::string key = "commonpr";
    for (size_t n = rng() % 13; n > 0; --n) key += kTail[rng() % 3];
    keys.push_back(key);
  }
  return keys;
}

// Three letters of seven and four digits: the leading bytes take few
// values, so that many keys share them and differ only further on.
std::vector<std::string> SharedLeadingBytes(Rng& rng, size_t count) {
  std::vector<std::string> keys;
  for (size_t i = 0; i < count; ++i) {
    std::string key;
    for (int c = 0; c < 3; ++c) key += static_cast<char>('a' + rng() % 7);
    for (int c = 0; c < 4; ++c) key += static_cast<char>('0' + rng() % 10);
    keys.push_back(key);
  }
  return keys;
}

// A common prefix and four digits: the leading bytes are one value
// throughout, and the keys differ within their first eight.
std::vector<std::string> PrefixedNumbers(Rng& rng, size_t count) {
  std::vector<std::string> keys;
  for (size_t i = 0; i < count; ++i) {
    keys.push_back("key-" + std::to_string(10000 + rng() % 10000).substr(1));
  }
  return keys;
}

// crowd keys at the top of the key range, within 256 ranks of each other,
// and others spread over its lower half, arriving mixed: for either
// direction the crowd lands in one bucket and the others elsewhere.
std::vector<std::string> Crowded(Rng& rng, size_t crowd, size_t others) {
  std::vector<std::string> keys;
  for (size_t i = 0; i < crowd; ++i) {
    keys.push_back(std::string(7, '\xff') + static_cast<char>(rng() % 256) +
                   RandomBytes(rng, 3));
  }
  for (size_t i = 0; i < others; ++i) {
    keys.push_back(static_cast<char>(rng() % 128) + RandomBytes(rng, 8));
  }
  std::shuffle(keys.begin(), keys.end(), rng);
  return keys;
}

std::vector<std::string> Crowded(Rng& rng, size_t count) {
  return Crowded(rng, count - count / 4, count / 4);
}

// Five keys, each coming many times.
std::vector<std::string> ManyEqual(Rng& rng, size_t count) {
  const std::vector<std::string> few = Spread(rng, 5);
  std::vector<std::string> keys;
  for (size_t i = 0; i < count; ++i) keys.push_back(few[rng() % few.size()]);
  return keys;
}

// Mostly empty keys, among keys of 0 bytes that share their rank with the
// empty key and a key that does not.
std::vector<std::string> Empty(Rng& rng, size_t count) {
  const std::string few[] = {
      "", "", "", std::string(1, '\0'), std::string(9, '\0'), "a"};
  std::vector<std::string> keys;
  for (size_t i = 0; i < count; ++i) keys.push_back(few[rng() % 6]);
  return keys;
}

struct Kind {
  const char* name;
  std::vector<std::string> (*keys)(Rng&, size_t);
};

const Kind kKinds[] = {
    {"spread", Spread},
    {"alike in eight bytes", AlikeInEightBytes},
    {"alike, then longer", AlikeThenLonger},
    {"shared leading bytes", SharedLeadingBytes},
    {"prefixed numbers", PrefixedNumbers},
    {"crowded", Crowded},
    {"many equal", ManyEqual},
    {"empty", Empty},
};

// Each key with its arrival number as its value, so that which of equal
// keys is kept shows.
KeyValues Numbered(const std::vector<std::string>& keys) {
  KeyValues pairs;
  for (const std::string& key : keys) {
    pairs.emplace_back(key, std::to_string(pairs.size()));
  }
  return pairs;
}

KeyValues Expected(KeyValues pairs, bool desc) {
  std::stable_sort(pairs.begin(), pairs.end(),
                   [desc](const auto& a, const auto& b) {
                     return desc ? a.first > b.first : a.first < b.first;
                   });
  pairs.erase(std::unique(pairs.begin(), pairs.end(),
                          [](const auto& a, const auto& b) {
                            return a.first == b.first;
                          }),
              pairs.end());
  return pairs;
}

// The pairs' keys and values one after another in one string, as a
// parser's buffer holds them: the sort and FirstPerKey hold their places in
// it.
struct Laid {
  std::string bytes;
  std::vector<std::pair<std::string_view, std::string_view>> views;
};

Laid LaidOut(const KeyValues& pairs) {
  Laid laid;
  for (const auto& [key, value] : pairs) laid.bytes += key + value;
  size_t at = 0;
  for (const auto& [key, value] : pairs) {
    const std::string_view bytes = laid.bytes;
    laid.views.emplace_back(bytes.substr(at, key.size()),
                            bytes.substr(at + key.size(), value.size()));
    at += key.size() + value.size();
  }
  return laid;
}

// Records that no sort may read: room and spare bytes are filled with them.
const Pair kGarbage{~uint64_t{0}, ~uint64_t{0}, UINT32_MAX,
                    UINT32_MAX,   UINT32_MAX,   UINT32_MAX};

// with_room: the sort is given a second array of its own, filled with
// garbage, instead of taking one.
KeyValues Sorted(const KeyValues& pairs, bool desc, bool with_room = false) {
  const Laid laid = LaidOut(pairs);
  const char* const base = laid.bytes.data();
  std::vector<Pair> records;
  for (const auto& [key, value] : laid.views) {
    records.push_back(MakePair(base, key, value, desc));
  }
  std::vector<Pair> room(records.size(), kGarbage);
  records.resize(SortFirstPerKey(records.data(), records.size(), desc, base,
                                 with_room ? room.data() : nullptr));
  KeyValues sorted;
  for (const Pair& p : records) sorted.emplace_back(p.Key(base), p.Value(base));
  return sorted;
}

void ExpectSortedAlike(const std::vector<std::string>& keys,
                       bool with_room = false) {
  const KeyValues pairs = Numbered(keys);
  for (const bool desc : {false, true}) {
    SCOPED_TRACE(desc ? "descending" : "ascending");
    EXPECT_EQ(Sorted(pairs, desc, with_room), Expected(pairs, desc));
  }
}

// Just below, at and just above each threshold, and far above them all.
std::vector<size_t> Sizes() {
  std::vector<size_t> sizes = {0, 1, 2, 4 * kRadixSortMin};
  for (const size_t threshold :
       {kInsertionSortMax, kBucketStackPairs, kRadixSortMin}) {
    for (const size_t size : {threshold - 1, threshold, threshold + 1}) {
      sizes.push_back(size);
    }
  }
  return sizes;
}

TEST(KeySort, EachKindAtEachSize) {
  for (const Kind& kind : kKinds) {
    for (const size_t size : Sizes()) {
      for (uint64_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(std::string(kind.name) + ", " + std::to_string(size) +
                     " pairs, seed " + std::to_string(seed));
        Rng rng(seed);
        ExpectSortedAlike(kind.keys(rng, size));
      }
    }
  }
}

// The same with the caller's room in place of the sort's own.
TEST(KeySort, EachKindAtEachSizeInGivenRoom) {
  for (const Kind& kind : kKinds) {
    for (const size_t size : Sizes()) {
      SCOPED_TRACE(std::string(kind.name) + ", " + std::to_string(size) +
                   " pairs");
      Rng rng(size);
      ExpectSortedAlike(kind.keys(rng, size), true);
    }
  }
}

// A bucket that takes just fewer, as many and just more pairs than it may,
// among enough other pairs to be sorted by buckets at all.
TEST(KeySort, CrowdedBucketAroundItsLoadLimit) {
  const size_t others = kInsertionSortMax + 1;
  static_assert(kBucketLoadMax + 1 + kInsertionSortMax + 1 < kRadixSortMin,
                "the crowd must stay below the radix sort");
  for (const size_t crowd :
       {kBucketLoadMax - 1, kBucketLoadMax, kBucketLoadMax + 1}) {
    for (uint64_t seed = 1; seed <= 5; ++seed) {
      SCOPED_TRACE(std::to_string(crowd) + " in the crowd, seed " +
                   std::to_string(seed));
      Rng rng(seed);
      ExpectSortedAlike(Crowded(rng, crowd, others));
    }
  }
}

// n of 0, 1, around the largest kept in order as they come, larger and all;
// pair counts that fill, pass and repeat the batches of 2n.
TEST(FirstPerKey, NBestAsTheyCome) {
  const uint32_t ns[] = {0,
                         1,
                         FirstPerKey::kKeptInOrderMax - 1,
                         FirstPerKey::kKeptInOrderMax,
                         FirstPerKey::kKeptInOrderMax + 1,
                         100,
                         UINT32_MAX};
  for (const Kind& kind : kKinds) {
    for (const uint32_t n : ns) {
      const size_t m = std::min<size_t>(n, 2 * kRadixSortMin);
      for (const size_t count :
           {size_t{0}, size_t{1}, size_t{FirstPerKey::kKeptInOrderMax}, m,
            m + 1, 2 * m - (m != 0), 2 * m, 2 * m + 1, 5 * m + 3}) {
        SCOPED_TRACE(std::string(kind.name) + ", n " + std::to_string(n) +
                     ", " + std::to_string(count) + " pairs");
        Rng rng(count);
        const KeyValues pairs = Numbered(kind.keys(rng, count));
        const Laid laid = LaidOut(pairs);
        for (const bool desc : {false, true}) {
          SCOPED_TRACE(desc ? "descending" : "ascending");
          FirstPerKey firsts(n, desc, laid.bytes.data(), laid.bytes.size());
          for (const auto& [key, value] : laid.views) firsts.Add(key, value);
          firsts.Finish();
          KeyValues want = Expected(pairs, desc);
          if (want.size() > n) want.resize(n);
          ASSERT_EQ(firsts.Size(), want.size());
          for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(firsts.Value(i), want[i].second) << "value " << i;
          }
        }
      }
    }
  }
}

// Spare bytes just too few for the sort's records (it takes its own room
// for them), just enough for them (it takes its own second array) and just
// too few and enough for both, filled with garbage: the result is the one
// without spare bytes.
TEST(FirstPerKey, FinishInSpareBytes) {
  for (const Kind& kind : kKinds) {
    for (const size_t count : {kRadixSortMin - 1, 4 * kRadixSortMin}) {
      Rng rng(count);
      const KeyValues pairs = Numbered(kind.keys(rng, count));
      const Laid laid = LaidOut(pairs);
      for (const size_t spare_pairs :
           {count - 1, count, 2 * count - 1, 2 * count}) {
        SCOPED_TRACE(std::string(kind.name) + ", " + std::to_string(count) +
                     " pairs, spare bytes for " + std::to_string(spare_pairs));
        std::vector<Pair> spare(spare_pairs, kGarbage);
        FirstPerKey plain(UINT32_MAX, true, laid.bytes.data(),
                          laid.bytes.size());
        FirstPerKey in_spare(UINT32_MAX, true, laid.bytes.data(),
                             laid.bytes.size());
        for (const auto& [key, value] : laid.views) {
          plain.Add(key, value);
          in_spare.Add(key, value);
        }
        plain.Finish();
        in_spare.Finish(spare.data(), spare.size() * sizeof(Pair));
        ASSERT_EQ(in_spare.Size(), plain.Size());
        for (size_t i = 0; i < plain.Size(); ++i) {
          EXPECT_EQ(in_spare.Value(i), plain.Value(i)) << "value " << i;
        }
      }
    }
  }
}

}  // namespace
