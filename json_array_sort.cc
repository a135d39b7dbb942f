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
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "internal/key_sort.h"
#include "simdjson.h"
#include "udf/zelvora_udf.h"

using zelvora::base::StringRef;
using zelvora::base::UDFContext;
using zelvora::internal::CompareKeys;
using zelvora::internal::KeyBefore;
using zelvora::internal::MakePair;
using zelvora::internal::Pair;
using zelvora::internal::SortFirstPerKey;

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
    const Pair pair = MakePair(key, value, desc_);
    if (full_ && !KeyBefore(pair, pairs_[topn_ - 1], desc_)) return;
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
    pairs_.resize(SortFirstPerKey(pairs_.data(), pairs_.size(), desc_));
    if (pairs_.size() >= topn_) {
      pairs_.resize(topn_);
      full_ = topn_ != 0;
    }
  }

  size_t size() const { return pairs_.size(); }
  std::string_view value(size_t i) const { return pairs_[i].Value(); }

 private:
  // Out of line: once topn pairs are held, few come this far.
  __attribute__((noinline)) void Insert(const Pair& pair) {
    size_t at = pairs_.size();
    int c = 1;
    while (at > 0 && (c = CompareKeys(pair, pairs_[at - 1], desc_)) < 0) --at;
    if (c == 0 || at == topn_) return;
    if (full_) pairs_.pop_back();
    pairs_.insert(pairs_.begin() + static_cast<ptrdiff_t>(at), pair);
    full_ = pairs_.size() == topn_;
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
