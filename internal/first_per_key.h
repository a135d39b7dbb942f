// FirstPerKey: the first value added for each key, for the n keys that come
// first in output order (ascending, or descending with desc). Keys and
// values are views that must outlive it. A header, so that Add is inlined
// into the caller's walk.
#ifndef ZELVORA_INTERNAL_FIRST_PER_KEY_H_
#define ZELVORA_INTERNAL_FIRST_PER_KEY_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "key_sort.h"

namespace zelvora::internal {

// Up to n pairs are held in order as they come, one per key: a pair that
// falls past the n-th, or whose key is held, is dropped. A larger n holds up
// to 2n pairs as they come and then sorts them down to the n best; once n
// keys are held, a pair that does not come before the last of them is
// dropped at once. The held pairs come before the later ones and the sort is
// stable, so the first pair of each key is the one kept.
class FirstPerKey {
 public:
  // Largest n whose best pairs are kept in order as they come.
  static constexpr uint32_t kKeptInOrderMax = 16;

  // size_hint: the bytes the pairs come from, to guess how many will come
  // (one per 48 bytes; more grow the vector).
  FirstPerKey(uint32_t n, bool desc, size_t size_hint)
      : n_(n),
        batch_(n <= kKeptInOrderMax ? n
               : n < UINT32_MAX / 2 ? 2 * size_t{n}
                                    : SIZE_MAX),
        desc_(desc) {
    pairs_.reserve(std::min(batch_, size_hint / 48 + 1));
  }

  void Add(std::string_view key, std::string_view value) {
    const Pair pair = MakePair(key, value, desc_);
    if (full_ && !KeyBefore(pair, pairs_[n_ - 1], desc_)) return;
    if (n_ <= kKeptInOrderMax) {
      Insert(pair);
      return;
    }
    pairs_.push_back(pair);
    if (pairs_.size() == batch_) Finish();
  }

  // Leaves the n best pairs held in order, one per key. Adding may go on.
  // spare: size bytes, aligned for a pointer, that the sort may overwrite
  // (or none); used as its second array when they are enough, so that it
  // takes no fresh memory.
  void Finish(void* spare = nullptr, size_t size = 0) {
    if (n_ <= kKeptInOrderMax) return;  // kept so
    Pair* room = nullptr;
    if (size / sizeof(Pair) >= pairs_.size()) {
      room = static_cast<Pair*>(spare);
      std::uninitialized_default_construct_n(room, pairs_.size());
    }
    pairs_.resize(SortFirstPerKey(pairs_.data(), pairs_.size(), desc_, room));
    if (pairs_.size() >= n_) {
      pairs_.resize(n_);
      full_ = n_ != 0;
    }
  }

  // The values in output order, once finished.
  size_t Size() const { return pairs_.size(); }
  std::string_view Value(size_t i) const { return pairs_[i].Value(); }

 private:
  // Out of line: once n pairs are held, few come this far.
  __attribute__((noinline)) void Insert(const Pair& pair) {
    size_t at = pairs_.size();
    int c = 1;
    while (at > 0 && (c = CompareKeys(pair, pairs_[at - 1], desc_)) < 0) --at;
    if (c == 0 || at == n_) return;
    if (full_) pairs_.pop_back();
    pairs_.insert(pairs_.begin() + static_cast<ptrdiff_t>(at), pair);
    full_ = pairs_.size() == n_;
  }

  std::vector<Pair> pairs_;
  const uint32_t n_;
  const size_t batch_;  // pairs held when a batch is sorted down to n
  bool full_ = false;   // n pairs held: pairs_[n_ - 1] is the bar
  const bool desc_;
};

}  // namespace zelvora::internal

#endif  // ZELVORA_INTERNAL_FIRST_PER_KEY_H_
