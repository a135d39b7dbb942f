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
// each element are decoded, everything else is skipped. The collection of
// first values per key and the key sort behind it are in internal/.
#include "json_array_sort.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "internal/allocate_parser.h"
#include "internal/first_per_key.h"
#include "internal/joined_values.h"
#include "simdjson.h"
#include "udf/zelvora_udf.h"

using zelvora::base::StringRef;
using zelvora::base::UDFContext;
using zelvora::base::ViewOf;
using zelvora::internal::AllocateParser;
using zelvora::internal::FirstPerKey;
using zelvora::internal::JoinedSize;
using zelvora::internal::StringBufferOf;
using zelvora::internal::WriteJoined;

namespace {

// The text and the zeroed padding that the parser reads past its end, in
// one copy: on the stack for a short text (most rows), saving the call an
// allocation, else taken with new, so that running out of memory throws
// std::bad_alloc like the call's other allocations. Aligned for the key
// sort, which may work in it once the text is parsed.
class PaddedCopy {
 public:
  explicit PaddedCopy(std::string_view text)
      : size_(text.size() + simdjson::SIMDJSON_PADDING) {
    if (size_ > sizeof(stack_)) {
      heap_.reset(new char[size_]);
      data_ = heap_.get();
    }
    std::memcpy(data_, text.data(), text.size());
    std::memset(data_ + text.size(), 0, simdjson::SIMDJSON_PADDING);
  }
  PaddedCopy(const PaddedCopy&) = delete;  // points into itself
  PaddedCopy& operator=(const PaddedCopy&) = delete;

  char* data() const { return data_; }
  size_t size() const { return size_; }  // with the padding
  // Gives back what was taken with new.
  void Free() { heap_.reset(); }

 private:
  alignas(__STDCPP_DEFAULT_NEW_ALIGNMENT__) char stack_[4096];
  std::unique_ptr<char[]> heap_;
  const size_t size_;
  char* data_ = stack_;
};

// Whether some key's text, as written between its quotes, can be name: in
// a key every " follows an escaping backslash, and no lone backslash ends
// it. The field lookup compares a name with the bytes from a key's start and
// wants a " after them, so a name that no key can hold would match across a
// key's end: a\ the key a\"b, or a":"b the key a with its value b.
bool KeyCanHold(std::string_view name) {
  size_t i = 0;
  for (; i < name.size(); ++i) {
    if (name[i] == '"') return false;
    if (name[i] == '\\') ++i;  // with the byte it escapes
  }
  return i == name.size();
}

// Reads `column` from an object whose `order` field was just read as
// order_val. For equal names (same_field) the unordered lookup would wrap
// around to the sort field and decode it again, past the room of the
// parser's string buffer; so only the later fields are searched, and else the
// sort text is the value. Always inlined: as a call, or inlined late, it
// keeps the parser's iterator state out of registers for the whole walk.
__attribute__((always_inline)) inline simdjson::error_code ReadColumn(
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

}  // namespace

extern "C" __attribute__((visibility("default"))) void json_array_sort(
    UDFContext* ctx, StringRef* json_array, StringRef* order, StringRef* column,
    int32_t n, bool desc, StringRef* out) {
  out->size_ = 0;
  const std::string_view order_ref = ViewOf(*order);
  const std::string_view column_ref = ViewOf(*column);
  // A name that no key can hold matches no field, and then no element is
  // read. Checked before the parse, which keeps the walk's code as tight as
  // without it.
  const bool names_can_match = KeyCanHold(order_ref) && KeyCanHold(column_ref);

  simdjson::ondemand::parser parser;
  const std::string_view text = ViewOf(*json_array);
  PaddedCopy padded(text);
  const simdjson::padded_string_view json(padded.data(), text.size(),
                                          padded.size());
  simdjson::ondemand::document doc;
  simdjson::ondemand::array arr;
  if (AllocateParser(parser, text.size()) != simdjson::SUCCESS) return;
  if (parser.iterate(json).get(doc) != simdjson::SUCCESS) return;
  if (doc.get_array().get(arr) != simdjson::SUCCESS) return;

  const bool same_field = order_ref == column_ref;
  const uint32_t topn = static_cast<uint32_t>(n);
  FirstPerKey container(topn, desc, StringBufferOf(parser), text.size());
  if (names_can_match) {
    for (auto ele : arr) {
      simdjson::ondemand::object obj;
      if (ele.get_object().get(obj) != simdjson::SUCCESS) continue;
      std::string_view order_val;
      std::string_view column_val;
      if (obj[order_ref].get_string().get(order_val) != simdjson::SUCCESS) {
        continue;
      }
      if (ReadColumn(obj, same_field, column_ref, order_val, column_val) !=
          simdjson::SUCCESS) {
        continue;
      }
      container.Add(order_val, column_val);
    }
  }
  // The keys and values lie in the parser's string buffer, so the copy of
  // the text is free now: the sort works in it rather than in fresh memory,
  // and it goes before the result takes its room, which keeps the call's
  // peak memory down on a big document.
  static_assert(alignof(zelvora::internal::Pair) <=
                __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  container.Finish(padded.data(), padded.size());
  padded.Free();

  const size_t size = JoinedSize(container);
  char* buf = ctx->pool->Alloc(size);
  WriteJoined(container, buf);
  out->data_ = buf;
  out->size_ = static_cast<uint32_t>(size);
}
