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
  KeySort(Pair* pairs, size_t count, bool desc)
      : pairs_(pairs), count_(count), desc_(desc) {}

  size_t Run() {
    if (count_ >= kRadixSortMin || !BucketSort()) Sort();
    return count_;
  }

 private:
  bool Before(const Pair& a, const Pair& b) const {
    return KeyBefore(a, b, desc_);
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
    Pair* room = stack_room;
    if (count_ > std::size(stack_room)) {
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

  // Many pairs are first put in order of their ranks' leading bytes, which
  // leaves only the runs that share those bytes (one run of all, for fewer)
  // to compare in full.
  void Sort() {
    const uint64_t sorted =
        count_ < kRadixSortMin ? 0 : ~uint64_t{0} << RadixSort();
    Pair* const end = pairs_ + count_;
    Pair* kept = pairs_;
    for (Pair* run = pairs_; run != end;) {
      const uint64_t prefix = run->rank & sorted;
      Pair* next = run + 1;
      while (next != end && (next->rank & sorted) == prefix) ++next;
      SortRange(run, next);
      kept = AppendFirsts(run, next, kept);
      run = next;
    }
    count_ = static_cast<size_t>(kept - pairs_);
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

  // Copies the sorted [first, last) to kept, a place in pairs_ (not after
  // first, when that lies in pairs_ too), leaving out each pair whose key is
  // the last kept one's. Returns where the next would go.
  Pair* AppendFirsts(const Pair* first, const Pair* last, Pair* kept) const {
    if (kept == pairs_ && first != last) *kept++ = *first++;
    for (; first != last; ++first) {
      if (CompareKeys(*first, kept[-1], desc_) != 0) *kept++ = *first;
    }
    return kept;
  }

  // A stable LSD radix sort, a byte of the rank per pass, from the highest
  // byte that varies down to the one where the bytes' distinct values
  // multiply to at least four per pair. Returns the number of low bits left
  // unsorted.
  int RadixSort() {
    Pair* from = pairs_;
    size_t start[8][257] = {};
    for (size_t i = 0; i < count_; ++i) {
      for (int d = 0; d < 8; ++d) {
        ++start[d][(from[i].rank >> 8 * d & 0xff) + 1];
      }
    }
    int low = 8;  // lowest byte sorted on
    double spread = 1;
    while (low > 0 && spread < 4.0 * static_cast<double>(count_)) {
      --low;
      spread *= static_cast<double>(
          256 - std::count(start[low] + 1, start[low] + 257, size_t{0}));
    }
    const std::unique_ptr<Pair[]> room(new Pair[count_]);
    Pair* to = room.get();
    for (int d = low; d < 8; ++d) {
      size_t* at = start[d];
      if (at[(from[0].rank >> 8 * d & 0xff) + 1] == count_) {
        continue;  // one byte value throughout
      }
      for (int b = 0; b < 256; ++b) at[b + 1] += at[b];
      for (size_t i = 0; i < count_; ++i) {
        to[at[from[i].rank >> 8 * d & 0xff]++] = from[i];
      }
      std::swap(from, to);
    }
    if (from != pairs_) std::copy(from, from + count_, pairs_);
    return 8 * low;
  }

  Pair* const pairs_;
  size_t count_;
  const bool desc_;
};

}  // namespace

size_t SortFirstPerKey(Pair* pairs, size_t count, bool desc) {
  return KeySort(pairs, count, desc).Run();
}

}  // namespace zelvora::internal
