// FirstPerKey: the first value added for each key, for the n keys that come
// first in output order (ascending, or descending with desc). Keys and
// values are views into one span of memory that must outlive it. A header,
// so that Add is inlined into the caller's walk.
#ifndef ZELVORA_INTERNAL_FIRST_PER_KEY_H_
#define ZELVORA_INTERNAL_FIRST_PER_KEY_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "key_sort.h"

namespace zelvora::internal {

// Up to n pairs are held in order as they come, one per key: a pair that
// falls past the n-th, or whose key is held, is dropped. A larger n holds up
// to 2n pairs as they come and then sorts them down to the n best; once n
// keys are held, a pair that does not come before the last of them is
// dropped at once. The held pairs come before the later ones and the sort is
// stable, so the first pair of each key is the one kept.
//
// A pair is held as four 32-bit numbers, the places and sizes of its key and
// value in the span: half the sort's record, since on a big document the
// pairs held at the end of the walk make the peak of the call. The sort's
// records are made from them when it starts, in the room it is lent. The
// few pairs held in order for a small n, or the few held when a larger n
// finishes, are put in order among themselves as they come, each beside its
// rank, without the sort's records.
class FirstPerKey {
 public:
  // Largest n whose best pairs are kept in order as they come.
  static constexpr uint32_t kKeptInOrderMax = 16;

  // base, span: every key and value added lies in [base, base + span), and
  // span is below 4 GiB. span also guesses how many pairs will come when
  // more than the object holds itself (one per 48 bytes; more grow the
  // room).
  FirstPerKey(uint32_t n, bool desc, const char* base, size_t span)
      : base_(base),
        n_(n),
        batch_(n <= kKeptInOrderMax ? n
               : n < UINT32_MAX / 2 ? 2 * size_t{n}
                                    : SIZE_MAX),
        desc_(desc),
        guess_(std::min(batch_, span / 48 + 1)) {}
  FirstPerKey(const FirstPerKey&) = delete;  // points into itself
  FirstPerKey& operator=(const FirstPerKey&) = delete;

  void Add(std::string_view key, std::string_view value) {
    if (full_ && !BeforeBar(key)) return;
    const Held pair{Offset(key), static_cast<uint32_t>(key.size()),
                    Offset(value), static_cast<uint32_t>(value.size())};
    if (n_ <= kKeptInOrderMax) {
      Insert(Rank(key, desc_), pair);
      return;
    }
    if (held_size_ == held_room_) Grow();
    held_[held_size_++] = pair;
    if (held_size_ == batch_) Finish();
  }

  // Leaves the n best pairs held in order, one per key. Adding may go on.
  // spare: size bytes, aligned for a pointer, that the sort may overwrite
  // (or none); its records and their second array are laid there when they
  // fit, so that it takes no fresh memory.
  void Finish(void* spare = nullptr, size_t size = 0) {
    if (n_ <= kKeptInOrderMax) return;  // kept so
    const size_t count = held_size_;
    if (count <= kKeptInOrderMax) {
      Held came[kKeptInOrderMax];
      std::copy_n(held_, count, came);
      held_size_ = 0;
      for (size_t i = 0; i < count; ++i) {
        Insert(Rank(KeyOf(came[i]), desc_), came[i]);
      }
      return;  // fewer than n, so none dropped
    }
    const size_t spare_pairs = size / sizeof(Pair);
    std::unique_ptr<Pair[]> own;
    Pair* pairs = static_cast<Pair*>(spare);
    if (spare_pairs < count) {
      own.reset(new Pair[count]);
      pairs = own.get();
    } else {
      std::uninitialized_default_construct_n(pairs, spare_pairs);
    }
    Pair* room = spare_pairs >= 2 * count ? pairs + count : nullptr;
    for (size_t i = 0; i < count; ++i) pairs[i] = PairOf(held_[i]);
    const size_t kept =
        std::min<size_t>(SortFirstPerKey(pairs, count, desc_, base_, room), n_);
    for (size_t i = 0; i < kept; ++i) held_[i] = HeldOf(pairs[i]);
    held_size_ = kept;
    if (kept == n_ && n_ != 0) {
      full_ = true;
      bar_rank_ = pairs[n_ - 1].rank;
    }
  }

  class Values;
  // The values in output order, once finished.
  Values Kept() const;
  size_t Size() const { return held_size_; }
  std::string_view Value(size_t i) const;

 private:
  struct Held {
    uint32_t key, key_size;  // place in the span, size
    uint32_t value, value_size;
  };

  std::string_view KeyOf(const Held& h) const {
    return std::string_view(base_ + h.key, h.key_size);
  }
  uint32_t Offset(std::string_view s) const {
    return static_cast<uint32_t>(s.data() - base_);
  }
  Pair PairOf(const Held& h) const {
    return MakePair(base_, std::string_view(base_ + h.key, h.key_size),
                    std::string_view(base_ + h.value, h.value_size), desc_);
  }
  static Held HeldOf(const Pair& p) {
    return Held{p.key, p.key_size, p.value, p.value_size};
  }

  // Whether key comes before the last of the n held; most do not, which
  // their ranks tell.
  bool BeforeBar(std::string_view key) const {
    const uint64_t rank = Rank(key, desc_);
    if (rank != bar_rank_) return rank < bar_rank_;
    const std::string_view bar = KeyOf(held_[n_ - 1]);
    return CompareEqualRanks(Next(key), key, Next(bar), bar, desc_) < 0;
  }

  // More room for the pairs held: at first the guess, then twice as much.
  // Out of line, as it is seldom called.
  __attribute__((noinline)) void Grow() {
    const size_t room =
        std::min(batch_, std::max(guess_, 2 * held_room_));  // > held_room_
    std::unique_ptr<Held[]> taken(new Held[room]);
    std::copy_n(held_, held_size_, taken.get());
    taken_ = std::move(taken);
    held_ = taken_.get();
    held_room_ = room;
  }

  // Puts pair, of the given rank, in its place among the first
  // kKeptInOrderMax held, which are in order; dropped when its key is held
  // or when it falls past the n-th. Out of line: once n pairs are held, few
  // come this far.
  __attribute__((noinline)) void Insert(uint64_t rank, const Held& pair) {
    size_t at = held_size_;
    while (at > 0 && rank < ranks_[at - 1]) --at;
    if (at > 0 && rank == ranks_[at - 1]) {
      at = PlaceAmongEqualRanks(rank, pair, at);
      if (at == kKeyHeld) return;
    }
    if (at == n_) return;
    const size_t size = std::min<size_t>(held_size_ + 1, n_);  // or drop one
    for (size_t i = size - 1; i > at; --i) {
      held_[i] = held_[i - 1];
      ranks_[i] = ranks_[i - 1];
    }
    held_[at] = pair;
    ranks_[at] = rank;
    held_size_ = size;
    full_ = size == n_;
    bar_rank_ = ranks_[size - 1];
  }

  // The place of pair among the held pairs of its rank that end at at, or
  // kKeyHeld when its key is one of theirs. Out of line, so that Insert,
  // which seldom needs it, saves no registers for its calls.
  static constexpr size_t kKeyHeld = SIZE_MAX;
  __attribute__((noinline)) size_t PlaceAmongEqualRanks(uint64_t rank,
                                                        const Held& pair,
                                                        size_t at) const {
    const std::string_view key = KeyOf(pair);
    const uint64_t next = Next(key);
    int c = 1;
    while (at > 0 && rank == ranks_[at - 1]) {
      const std::string_view held = KeyOf(held_[at - 1]);
      c = CompareEqualRanks(next, key, Next(held), held, desc_);
      if (c >= 0) break;
      --at;
    }
    return c == 0 ? kKeyHeld : at;
  }

  const char* const base_;
  // The pairs held: for n up to kKeptInOrderMax in order, beside their
  // ranks in ranks_; for a larger n as they come; once finished, those kept.
  // In the object itself while they fit, so that a short row takes no
  // memory for them.
  static constexpr size_t kHeldInside = 64;
  static_assert(kHeldInside >= kKeptInOrderMax);
  Held inside_[kHeldInside];
  std::unique_ptr<Held[]> taken_;
  Held* held_ = inside_;
  size_t held_size_ = 0;
  size_t held_room_ = kHeldInside;
  uint64_t ranks_[kKeptInOrderMax];  // of the pairs held in order
  const uint32_t n_;
  const size_t batch_;  // pairs held when a batch is sorted down to n
  bool full_ = false;   // n pairs held: held_[n_ - 1] is the bar
  const bool desc_;
  const size_t guess_;  // room first taken when the object's is not enough
  uint64_t bar_rank_;   // its rank
};

// The values that a FirstPerKey kept, read through a copy of where they lie:
// a caller that writes bytes between the reads keeps it in registers, where
// the object's own fields would be read again after each write.
class FirstPerKey::Values {
 public:
  size_t size() const { return size_; }
  std::string_view operator[](size_t i) const {
    return std::string_view(base_ + held_[i].value, held_[i].value_size);
  }

 private:
  friend class FirstPerKey;
  Values(const char* base, const Held* held, size_t size)
      : base_(base), held_(held), size_(size) {}

  const char* base_;
  const Held* held_;
  size_t size_;
};

inline FirstPerKey::Values FirstPerKey::Kept() const {
  return Values(base_, held_, held_size_);
}
inline std::string_view FirstPerKey::Value(size_t i) const { return Kept()[i]; }

}  // namespace zelvora::internal

#endif  // ZELVORA_INTERNAL_FIRST_PER_KEY_H_
