// The stable sorts behind SortFirstPerKey: buckets by rank for fewer than
// kRadixSortMin pairs whose keys are spread, a radix sort on the ranks'
// leading bytes for more, and a comparison sort for what either leaves.
#include "key_sort.h"

#include <algorithm>
#include <iterator>
#include <memory>

namespace zelvora::internal {
namespace {

// The bucket sort counts into 16 bits.
static_assert(kRadixSortMin - 1 <= UINT16_MAX);

class KeySort {
 public:
  KeySort(Pair* pairs, size_t count, bool desc, const char* base, Pair* room)
      : pairs_(pairs), count_(count), desc_(desc), base_(base), room_(room) {}

  size_t Run() {
    if (count_ >= kRadixSortMin) {
      RadixSort();
    } else if (!BucketSort()) {
      Sort();
    }
    return count_;
  }

 private:
  bool Before(const Pair& a, const Pair& b) const {
    return KeyBefore(a, b, desc_, base_);
  }

  // Each pair goes to a bucket by the bits of rank - lo (lo being the
  // lowest rank) from the highest one that can differ, one bucket per pair
  // or so, and there into its place among the few of its own bucket. False,
  // with nothing changed, for few pairs (sorted quicker by insertion), when
  // all ranks are the same or when a bucket would hold more than
  // kBucketLoadMax.
  bool BucketSort() {
    if (count_ <= kInsertionSortMax) return false;
    const Pair* from = pairs_;
    uint64_t lo = from[0].rank, hi = lo;
    for (size_t i = 1; i < count_; ++i) {
      lo = std::min(lo, from[i].rank);
      hi = std::max(hi, from[i].rank);
    }
    if (lo == hi) return false;
    const int bits = std::min(8, std::max(4, 64 - __builtin_clzll(count_)));
    const int shift = std::max(0, 64 - __builtin_clzll(hi - lo) - bits);
    const size_t buckets = size_t{1} << bits;
    uint16_t start[257];  // where each bucket starts, once counted
    std::fill_n(start, buckets + 1, 0);
    uint16_t most = 0;
    for (size_t i = 0; i < count_; ++i) {
      most = std::max(most, ++start[((from[i].rank - lo) >> shift) + 1]);
    }
    if (most > kBucketLoadMax) return false;
    for (size_t b = 0; b < buckets; ++b) start[b + 1] += start[b];
    uint16_t end[256];  // where each bucket's next pair goes
    std::copy_n(start, buckets, end);

    Pair stack_room[kBucketStackPairs];
    std::unique_ptr<Pair[]> heap_room;
    Pair* room = room_ != nullptr ? room_ : stack_room;
    if (room == stack_room && count_ > std::size(stack_room)) {
      heap_room.reset(new Pair[count_]);
      room = heap_room.get();
    }
    for (size_t i = 0; i < count_; ++i) {
      const size_t b = (from[i].rank - lo) >> shift;
      InsertSorted(room + start[b], room + end[b]++, from[i]);
    }
    count_ =
        static_cast<size_t>(AppendFirsts(room, room + count_, pairs_) - pairs_);
    return true;
  }

  // The runs of [first, last) that share their ranks' bits in mask (a
  // range already in order of those bits) are sorted in full and their
  // firsts appended at kept (see AppendFirsts). Returns where the next goes.
  // Most runs are of one pair, which goes straight across. Keys are read
  // only past their first 16 bytes, from memory that the sort has not
  // brought near, so those of equal leading bytes are asked for some pairs
  // ahead.
  Pair* KeepFirsts(Pair* first, Pair* last, uint64_t mask, Pair* kept) const {
    constexpr ptrdiff_t kAhead = 32;
    for (Pair* run = first; run != last;) {
      if (last - run > kAhead && run[kAhead].key_size > 16 &&
          run[kAhead - 1].rank == run[kAhead].rank) {
        __builtin_prefetch(base_ + run[kAhead - 1].key + 16);
        __builtin_prefetch(base_ + run[kAhead].key + 16);
      }
      const uint64_t prefix = run->rank & mask;
      Pair* next = run + 1;
      if (kept != pairs_ && (next == last || (next->rank & mask) != prefix) &&
          (kept[-1].rank & mask) != prefix) {
        *kept++ = *run;  // a run of one, and not the last kept one's key
        run = next;
        continue;
      }
      while (next != last && (next->rank & mask) == prefix) ++next;
      SortRange(run, next);
      kept = AppendFirsts(run, next, kept);
      run = next;
    }
    return kept;
  }

  // Fewer pairs than the radix sort takes: compared in full.
  void Sort() {
    count_ = static_cast<size_t>(
        KeepFirsts(pairs_, pairs_ + count_, 0, pairs_) - pairs_);
  }

  // Short ranges, the common runs, by insertion without the merge sort's
  // buffer.
  void SortRange(Pair* first, Pair* last) const {
    if (static_cast<size_t>(last - first) > kInsertionSortMax) {
      std::stable_sort(first, last, [this](const Pair& a, const Pair& b) {
        return Before(a, b);
      });
      return;
    }
    for (Pair* i = first + (first != last); i < last; ++i) {
      const Pair pair = *i;
      InsertSorted(first, i, pair);
    }
  }

  // Puts pair into the sorted [first, end), which grows by one at end,
  // after those that do not come after it.
  void InsertSorted(Pair* first, Pair* end, const Pair& pair) const {
    for (; end != first && Before(pair, end[-1]); --end) *end = end[-1];
    *end = pair;
  }

  // Whether a and b hold the same key: the rank and the next number hold
  // all of a key of up to 16 bytes, so that only longer keys are read.
  bool SameKey(const Pair& a, const Pair& b) const {
    if (a.rank != b.rank || a.next != b.next || a.key_size != b.key_size) {
      return false;
    }
    return a.key_size <= 16 ||
           std::memcmp(base_ + a.key + 16, base_ + b.key + 16,
                       a.key_size - 16) == 0;
  }

  // Copies the sorted [first, last) to kept, a place in pairs_ (not after
  // first, when that lies in pairs_ too), leaving out each pair whose key is
  // the last kept one's. Returns where the next would go.
  Pair* AppendFirsts(const Pair* first, const Pair* last, Pair* kept) const {
    if (kept == pairs_ && first != last) *kept++ = *first++;
    for (; first != last; ++first) {
      if (!SameKey(*first, kept[-1])) *kept++ = *first;
    }
    return kept;
  }

  static size_t Byte(uint64_t rank, int d) { return rank >> 8 * d & 0xff; }

  // One stable pass on the highest byte of the ranks that varies spreads
  // the pairs over buckets in a second array; each bucket, small enough now
  // to stay in cache, is then sorted on its next bytes back into its place
  // in pairs_ and its firsts kept there, while it is still in cache.
  void RadixSort() {
    // The highest byte varies for most keys: it is counted in the same pass
    // that finds which one does.
    const uint64_t first_rank = pairs_[0].rank;
    uint64_t differ = 0;
    size_t start[257] = {};  // where each bucket starts, once counted
    for (size_t i = 0; i < count_; ++i) {
      differ |= pairs_[i].rank ^ first_rank;
      ++start[Byte(pairs_[i].rank, 7) + 1];
    }
    Pair* kept = pairs_;
    if (differ == 0) {
      kept = KeepFirsts(pairs_, pairs_ + count_, 0, kept);
    } else {
      const int top = (63 - __builtin_clzll(differ)) / 8;
      if (top != 7) {
        std::fill_n(start, 257, 0);
        for (size_t i = 0; i < count_; ++i) {
          ++start[Byte(pairs_[i].rank, top) + 1];
        }
      }
      for (int b = 0; b < 256; ++b) start[b + 1] += start[b];
      size_t end[256];  // where each bucket's next pair goes
      std::copy_n(start, 256, end);
      std::unique_ptr<Pair[]> heap_room;
      Pair* room = room_;
      if (room == nullptr) {
        heap_room.reset(new Pair[count_]);
        room = heap_room.get();
      }
      for (size_t i = 0; i < count_; ++i) {
        room[end[Byte(pairs_[i].rank, top)]++] = pairs_[i];
      }
      for (int b = 0; b < 256; ++b) {
        kept = SortBucket(room + start[b], pairs_ + start[b],
                          start[b + 1] - start[b], top, kept);
      }
    }
    count_ = static_cast<size_t>(kept - pairs_);
  }

  // Sorts the n pairs at from, whose ranks agree from byte top up, stably
  // into to (n pairs that may be overwritten), and appends their firsts at
  // kept. An LSD radix sort, a byte per pass, from byte top - 1 down to the
  // one where the bytes' distinct values multiply to at least four per
  // pair; the runs that still share those bytes are compared in full.
  Pair* SortBucket(Pair* from, Pair* to, size_t n, int top, Pair* kept) const {
    size_t start[8][257];
    int low = top;  // lowest byte sorted on
    double spread = 1;
    while (n > kInsertionSortMax && low > 0 &&
           spread < 4.0 * static_cast<double>(n)) {
      size_t* at = start[--low];
      std::fill_n(at, 257, 0);
      for (size_t i = 0; i < n; ++i) ++at[Byte(from[i].rank, low) + 1];
      spread *= static_cast<double>(256 - std::count(at + 1, at + 257, 0));
    }
    Pair* in = from;
    Pair* out = to;
    for (int d = low; d < top; ++d) {
      size_t* at = start[d];
      if (at[Byte(in[0].rank, d) + 1] == n) continue;  // one value throughout
      for (int b = 0; b < 256; ++b) at[b + 1] += at[b];
      for (size_t i = 0; i < n; ++i) out[at[Byte(in[i].rank, d)]++] = in[i];
      std::swap(in, out);
    }
    if (in != to) std::copy(in, in + n, to);
    return KeepFirsts(to, to + n, ~uint64_t{0} << 8 * low, kept);
  }

  Pair* const pairs_;
  size_t count_;
  const bool desc_;
  const char* const base_;  // where the keys lie
  Pair* const room_;        // room for count_ pairs, or null
};

}  // namespace

size_t SortFirstPerKey(Pair* pairs, size_t count, bool desc, const char* base,
                       Pair* room) {
  return KeySort(pairs, count, desc, base, room).Run();
}

}  // namespace zelvora::internal
