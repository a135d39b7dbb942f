// json_array_sort: a UDF that sorts the objects of a JSON array by one field
// and returns another field's values, joined with ",".
//
//   json_array_sort(json_array, order, column, n, desc) -> string
//
// For each object of the array it reads the string under `order` (the sort
// key) and the string under `column` (the value), keeps the first value seen
// for each sort key, orders the keys by their bytes, and returns the values
// of the first n keys (the last n, largest first, when desc is set). n is
// read as an unsigned 32-bit count, so -1 means all.
//
//   [{"k":"b","v":"2"},{"k":"a","v":"1"},{"k":"c","v":"3"}], k, v, 10, false
//     -> 1,2,3
//
// Elements that are not objects, lack either field, or hold something other
// than a string there are skipped. Text that is not a JSON array gives the
// empty result without touching the pool; a structural fault in the middle
// of the array ends the walk and returns what was collected before it.
//
// Build as a shared library and let the host engine resolve
// "json_array_sort"; the result lives in ctx->pool until the host releases
// it. Parsing uses simdjson's On-Demand API: only the two looked-up fields of
// each element are decoded, everything else is skipped.
#include "json_array_sort.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "simdjson.h"
#include "udf/zelvora_udf.h"

using zelvora::base::StringRef;
using zelvora::base::UDFContext;

namespace {

// A view over a StringRef's bytes. An empty reference may have a null data_,
// which never reaches memcmp or memcpy through the view.
std::string_view view_of(const StringRef* s) {
  return s->size_ == 0 ? std::string_view("", 0)
                       : std::string_view(s->data_, s->size_);
}

// The text followed by the zeroed padding that the parser reads past its
// end: one copy, straight from the caller's bytes. It is taken with new, so
// that running out of memory throws std::bad_alloc as the call's other
// allocations do.
std::unique_ptr<char[]> padded_copy(std::string_view text) {
  std::unique_ptr<char[]> padded(
      new char[text.size() + simdjson::SIMDJSON_PADDING]);
  std::memcpy(padded.get(), text.data(), text.size());
  std::memset(padded.get() + text.size(), 0, simdjson::SIMDJSON_PADDING);
  return padded;
}

// simdjson 3.0.1's On-Demand parser takes its buffers with new (std::nothrow)
// and so cannot throw: a failed index or depth buffer comes back as MEMALLOC,
// which iterate() reports like bad text, and a failed string buffer (or, in
// a build with simdjson's development checks, position stack) is not
// checked at all, so that parsing would write through a null pointer. The
// parser is therefore allocated here, before iterate(), and all of them are
// checked. Those buffers are private members: an explicit instantiation may
// name them (access is not checked there), so that a simdjson that renames
// one or changes its type stops this file compiling rather than silently
// dropping the check.
using Parser = simdjson::ondemand::parser;
template <typename Tag, typename Tag::Member member>
struct MemberAccess {
  friend typename Tag::Member MemberOf(Tag) { return member; }
};
struct StringBuffer {
  using Member = std::unique_ptr<uint8_t[]> Parser::*;
  friend Member MemberOf(StringBuffer);
};
template struct MemberAccess<StringBuffer, &Parser::string_buf>;
#if SIMDJSON_DEVELOPMENT_CHECKS
struct StartPositions {
  using Member =
      std::unique_ptr<simdjson::ondemand::token_position[]> Parser::*;
  friend Member MemberOf(StartPositions);
};
template struct MemberAccess<StartPositions, &Parser::start_positions>;
#endif

// Makes parser ready for a text of capacity bytes. Throws std::bad_alloc
// when any of its buffers could not be had; returns any other error (a text
// too large, a kernel that cannot run here).
simdjson::error_code AllocateParser(Parser& parser, size_t capacity) {
  const simdjson::error_code error = parser.allocate(capacity);
  bool allocated = error != simdjson::MEMALLOC;
  if (error == simdjson::SUCCESS) {
    allocated = parser.*MemberOf(StringBuffer{}) != nullptr;
#if SIMDJSON_DEVELOPMENT_CHECKS
    allocated = allocated && parser.*MemberOf(StartPositions{}) != nullptr;
#endif
  }
  if (!allocated) throw std::bad_alloc();
  return error;
}

// Writes s at to and returns the end. Most values are short, and 8 to 16
// bytes are copied as two 8-byte words (overlapping when shorter than 16)
// without a call.
char* write_bytes(char* to, std::string_view s) {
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

// Reads the value of `column` from an object whose `order` field has just
// been read as order_val. The unordered lookup would wrap around to the sort
// field itself when both names are the same (same_field) and decode its
// string a second time, which the parser's string buffer has no room for.
// So for equal names only the fields after the sort field are searched, and
// the sort text is the value when none of them matches. Always inlined: as a
// call, or inlined late, it keeps the parser's iterator state out of
// registers for the whole walk.
__attribute__((always_inline)) inline simdjson::error_code read_column(
    simdjson::ondemand::object& obj, bool same_field,
    std::string_view column_ref, std::string_view order_val,
    std::string_view& column_val) {
  if (!same_field) {
    return obj[column_ref].get_string().get(column_val);
  }
  auto later = obj.find_field(column_ref);
  if (later.error() == simdjson::NO_SUCH_FIELD) {
    column_val = order_val;
    return simdjson::SUCCESS;
  }
  return later.get_string().get(column_val);
}

// The first value seen for each sort key, in output order (ascending keys,
// or descending with desc), cut to the first topn. Keys and values are
// views into the parser's string buffer.
//
// For a topn of at most kInsertMax, the pairs held are kept in order, one
// per key and at most topn: each pair is put in its place by a walk from the
// last held one, unless its key is held already (the first one stays) or it
// falls past the topn-th. Otherwise pairs are appended as they come.
// Whenever 2 * topn (at least 16) are held, and once at the end, they are
// put in order by a stable sort (those held come before those appended, so
// the first of equal keys stays first), deduplicated and cut to topn. Once topn
// keys are held, a pair that does not come before the last of them is dropped
// at once: its key is out of reach, or held already.
class Container {
 public:
  static constexpr uint32_t kInsertMax = 16;

  // text_size: the JSON text's size, to guess how many pairs will come
  // (one per 48 bytes; more grow the vector).
  Container(uint32_t topn, bool desc, size_t text_size)
      : topn_(topn),
        limit_(topn < UINT32_MAX / 2 ? std::max<size_t>(2 * size_t{topn}, 16)
                                     : SIZE_MAX),
        desc_(desc) {
    pairs_.reserve(std::min(limit_, text_size / 48 + 1));
  }

  void emplace(std::string_view key, std::string_view value) {
    const Pair pair{Rank(key), key.data(), value.data(),
                    static_cast<uint32_t>(key.size()),
                    static_cast<uint32_t>(value.size())};
    if (full_ && !Before(pair, pairs_[topn_ - 1])) return;
    if (topn_ <= kInsertMax) {
      Insert(pair);
      return;
    }
    pairs_.push_back(pair);
    if (pairs_.size() == limit_) Finish();
  }

  // Puts the pairs in order, one per key, and cuts them to topn.
  void Finish() {
    if (topn_ <= kInsertMax) return;  // kept so
    if (pairs_.size() >= kRadixMin || !BucketSort()) Sort();
    if (pairs_.size() >= topn_) {
      pairs_.resize(topn_);
      full_ = topn_ != 0;
    }
  }

  size_t size() const { return pairs_.size(); }
  std::string_view value(size_t i) const {
    return std::string_view(pairs_[i].value, pairs_[i].value_size);
  }

 private:
  static constexpr size_t kRadixMin = 1024;
  static constexpr uint16_t kBucketMost = 32;
  static constexpr size_t kInsertionMax = 16;

  struct Pair {
    uint64_t rank;  // see Rank
    const char* key;
    const char* value;
    uint32_t key_size, value_size;
  };

  // The key's first eight bytes as a big-endian number, zero-filled, and
  // inverted with desc: when two ranks differ they order the keys.
  uint64_t Rank(std::string_view key) const {
    uint64_t r = 0;
    if (key.size() >= 8) {
      std::memcpy(&r, key.data(), 8);
      r = __builtin_bswap64(r);
    } else {
      for (size_t i = 0; i < 8; ++i) {
        r = r << 8 | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0);
      }
    }
    return desc_ ? ~r : r;
  }

  // Output order of the keys: negative when a's comes first.
  int Compare(const Pair& a, const Pair& b) const {
    if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;
    const int c = std::string_view(a.key, a.key_size)
                      .compare(std::string_view(b.key, b.key_size));
    return desc_ ? (c < 0) - (c > 0) : c;
  }

  bool Before(const Pair& a, const Pair& b) const { return Compare(a, b) < 0; }

  // Out of line: once topn pairs are held, few come this far.
  __attribute__((noinline)) void Insert(const Pair& pair) {
    size_t at = pairs_.size();
    int c = 1;
    while (at > 0 && (c = Compare(pair, pairs_[at - 1])) < 0) --at;
    if (c == 0 || at == topn_) return;
    if (full_) pairs_.pop_back();
    pairs_.insert(pairs_.begin() + static_cast<ptrdiff_t>(at), pair);
    full_ = pairs_.size() == topn_;
  }

  // Fewer pairs than kRadixMin whose keys are spread: each pair goes to a
  // bucket by the bits of rank - lo (lo being the lowest rank) from the
  // highest one that can differ, one bucket per pair or so, and there into
  // its place after those of lower or equal keys, which only passes over
  // the few of its own bucket. The buckets then hold the pairs in order,
  // equal keys in arrival order; they are copied back keeping the first of
  // each key. False, with nothing changed, for few pairs (sorted quicker by
  // insertion), when all ranks are the same or when a bucket would hold
  // more than kBucketMost.
  bool BucketSort() {
    const size_t count = pairs_.size();
    if (count <= kInsertionMax) return false;
    const Pair* from = pairs_.data();
    uint64_t lo = from[0].rank, hi = lo;
    for (size_t i = 1; i < count; ++i) {
      lo = std::min(lo, from[i].rank);
      hi = std::max(hi, from[i].rank);
    }
    if (lo == hi) return false;
    const int bits = std::min(8, std::max(4, 64 - __builtin_clzll(count)));
    const int shift = std::max(0, 64 - __builtin_clzll(hi - lo) - bits);
    const size_t buckets = size_t{1} << bits;
    uint16_t start[257];  // where each bucket starts, once counted
    std::fill_n(start, buckets + 1, 0);
    uint16_t most = 0;
    for (size_t i = 0; i < count; ++i) {
      most = std::max(most, ++start[((from[i].rank - lo) >> shift) + 1]);
    }
    if (most > kBucketMost) return false;
    for (size_t b = 0; b < buckets; ++b) start[b + 1] += start[b];
    uint16_t end[256];  // where each bucket's next pair goes
    std::copy_n(start, buckets, end);

    Pair local_room[64];
    std::unique_ptr<Pair[]> heap_room;
    Pair* room = local_room;
    if (count > std::size(local_room)) {
      heap_room.reset(new Pair[count]);
      room = heap_room.get();
    }
    for (size_t i = 0; i < count; ++i) {
      const size_t b = (from[i].rank - lo) >> shift;
      InsertSorted(room + start[b], room + end[b]++, from[i]);
    }
    Pair* const kept = AppendFirsts(room, room + count, pairs_.data());
    pairs_.resize(static_cast<size_t>(kept - pairs_.data()));
    return true;
  }

  // Output order, one pair per key. The sort is stable: the pairs held are
  // in arrival order wherever their keys are equal, so the first of them
  // comes first and is the one kept. Many pairs are first put in order of
  // their ranks' leading bytes by a radix sort, which leaves only the runs
  // that share those bytes (one run of all, for fewer) to compare in full.
  void Sort() {
    const uint64_t sorted =
        pairs_.size() < kRadixMin ? 0 : ~uint64_t{0} << RadixSort();
    Pair* const end = pairs_.data() + pairs_.size();
    Pair* kept = pairs_.data();
    for (Pair* run = pairs_.data(); run != end;) {
      const uint64_t prefix = run->rank & sorted;
      Pair* next = run + 1;
      while (next != end && (next->rank & sorted) == prefix) ++next;
      SortRange(run, next);
      kept = AppendFirsts(run, next, kept);
      run = next;
    }
    pairs_.resize(static_cast<size_t>(kept - pairs_.data()));
  }

  // A stable sort in output order; short ranges, the common runs, by
  // insertion without the merge sort's buffer.
  void SortRange(Pair* first, Pair* last) const {
    if (static_cast<size_t>(last - first) > kInsertionMax) {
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

  // Puts pair into the sorted [first, end), which grows by one at end:
  // after those that do not come after it, the others moved up by one.
  void InsertSorted(Pair* first, Pair* end, const Pair& pair) const {
    for (; end != first && Before(pair, end[-1]); --end) *end = end[-1];
    *end = pair;
  }

  // Copies the sorted [first, last) to kept, a place in pairs_ (not after
  // first, when that lies in pairs_ too), leaving out each pair whose key is
  // the last kept one's, so the first of equal keys stays. Returns where the
  // next would go.
  Pair* AppendFirsts(const Pair* first, const Pair* last, Pair* kept) const {
    if (kept == pairs_.data() && first != last) *kept++ = *first++;
    for (; first != last; ++first) {
      if (Compare(*first, kept[-1]) != 0) *kept++ = *first;
    }
    return kept;
  }

  // A stable LSD radix sort on bytes of the rank, a byte per pass. Only the
  // leading bytes that the ranks tell apart are sorted on: from the highest
  // byte that varies down to the one where the ranks are distinct enough
  // that the runs they still share are short (the bytes' distinct values
  // multiply to at least four per pair). Returns the number of low bits
  // left unsorted.
  int RadixSort() {
    const size_t count = pairs_.size();
    Pair* from = pairs_.data();
    size_t start[8][257] = {};
    for (size_t i = 0; i < count; ++i) {
      for (int d = 0; d < 8; ++d) {
        ++start[d][(from[i].rank >> 8 * d & 0xff) + 1];
      }
    }
    int low = 8;  // lowest byte sorted on
    double spread = 1;
    while (low > 0 && spread < 4.0 * static_cast<double>(count)) {
      --low;
      spread *= static_cast<double>(
          256 - std::count(start[low] + 1, start[low] + 257, size_t{0}));
    }
    const std::unique_ptr<Pair[]> room(new Pair[count]);
    Pair* to = room.get();
    for (int d = low; d < 8; ++d) {
      size_t* at = start[d];
      if (at[(from[0].rank >> 8 * d & 0xff) + 1] == count) {
        continue;  // one byte value throughout
      }
      for (int b = 0; b < 256; ++b) at[b + 1] += at[b];
      for (size_t i = 0; i < count; ++i) {
        to[at[from[i].rank >> 8 * d & 0xff]++] = from[i];
      }
      std::swap(from, to);
    }
    if (from != pairs_.data()) std::copy(from, from + count, pairs_.data());
    return 8 * low;
  }

  std::vector<Pair> pairs_;
  const uint32_t topn_;
  const size_t limit_;  // pair count that triggers a Finish
  bool full_ = false;   // topn pairs held: pairs_[topn_ - 1] is the bar
  const bool desc_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) void json_array_sort(
    UDFContext* ctx, StringRef* json_array, StringRef* order, StringRef* column,
    int32_t n, bool desc, StringRef* out) {
  out->size_ = 0;

  // Parse.
  simdjson::ondemand::parser parser;
  const std::string_view text = view_of(json_array);
  const std::unique_ptr<char[]> padded = padded_copy(text);
  const simdjson::padded_string_view json(
      padded.get(), text.size(), text.size() + simdjson::SIMDJSON_PADDING);
  simdjson::ondemand::document doc;
  simdjson::ondemand::array arr;
  if (AllocateParser(parser, text.size()) != simdjson::SUCCESS) return;
  if (parser.iterate(json).get(doc) != simdjson::SUCCESS) return;
  if (doc.get_array().get(arr) != simdjson::SUCCESS) return;

  // Collect: the first value seen for each sort key, of the topn best.
  const std::string_view order_ref = view_of(order);
  const std::string_view column_ref = view_of(column);
  const bool same_field = order_ref == column_ref;
  const uint32_t topn = static_cast<uint32_t>(n);
  Container container(topn, desc, json.size());
  for (auto ele : arr) {
    simdjson::ondemand::object obj;
    if (ele.get_object().get(obj) != simdjson::SUCCESS) continue;
    std::string_view order_val;
    std::string_view column_val;
    if (obj[order_ref].get_string().get(order_val) != simdjson::SUCCESS) {
      continue;
    }
    if (read_column(obj, same_field, column_ref, order_val, column_val) !=
        simdjson::SUCCESS) {
      continue;
    }
    container.emplace(order_val, column_val);
  }

  // Emit the first topn values in the chosen direction, joined with ",":
  // measured first, then written once into pool memory, ss being where the
  // next byte goes.
  container.Finish();
  const size_t sz = container.size();  // at most topn
  size_t ssz = sz == 0 ? 0 : sz - 1;   // the commas
  for (size_t i = 0; i < sz; ++i) ssz += container.value(i).size();
  char* buf = ctx->pool->Alloc(ssz);
  char* ss = buf;
  for (size_t i = 0; i < sz; ++i) {
    // The values lie in the parser's buffer in arrival order, so in output
    // order each is a fresh cache line: ask for some ahead.
    if (i + 16 < sz) __builtin_prefetch(container.value(i + 16).data());
    const std::string_view str = container.value(i);
    ss = write_bytes(ss, str);
    if (i + 1 < sz) *ss++ = ',';
  }
  out->data_ = buf;
  out->size_ = static_cast<uint32_t>(ssz);
}
