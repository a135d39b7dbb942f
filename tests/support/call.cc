/*
 * Makes one call of a json_array_sort function and judges it. CallOnce notes the state of the
 * pool, copies the arguments into heap blocks, makes the call and then compares out and the pool
 * with what it noted. The findings go into an Outcome, whose broken text names the first breach
 * met in the order of the checks. The comparisons and printers let tests match two Outcomes and
 * show them on failure.
 */
#include "support/call.h"

#include <cstring>
#include <memory>
#include <string>

#include "support/pool_view.h"

namespace zelvora {
namespace kit {

using base::ByteMemoryPool;
using base::MemoryChunk;
using base::StringRef;
using base::UDFContext;
using base::ViewOf;

namespace {

// The caller's out->data_, which rejected text must leave as it is.
const char kUntouched[] = "untouched";

// A copy of s in a heap block of exactly its size; null for an empty s.
std::unique_ptr<char[]> ExactCopy(const std::string& s) {
  if (s.empty()) return nullptr;
  // No terminator is added, so the byte after the last one is already outside the block.
  std::unique_ptr<char[]> copy(new char[s.size()]);
  std::memcpy(copy.get(), s.data(), s.size());
  return copy;
}

// s quoted, each byte outside printable ASCII (and each quote and
// backslash) as \xNN, cut after 64 KiB.
std::string Quoted(const std::string& s) {
  // Counts bytes of s, not of the output, which may be four times as long.
  const size_t kShown = size_t{1} << 16;
  std::string q = "\"";
  for (size_t i = 0; i < s.size() && i < kShown; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b >= 0x20 && b < 0x7f && b != '"' && b != '\\') {
      q += static_cast<char>(b);
    } else {
      static const char kHex[] = "0123456789abcdef";
      // The high four bits give the first digit: a line feed, 0x0a, becomes \x0a.
      q += {'\\', 'x', kHex[b >> 4], kHex[b & 15]};
    }
  }
  q += '"';
  if (s.size() > kShown) q += "... (" + std::to_string(s.size()) + " bytes)";
  return q;
}

}  // namespace

// data is left out, since two equal calls may put their results at different addresses.
bool operator==(const Outcome& a, const Outcome& b) {
  return a.result == b.result && a.chunks == b.chunks &&
         a.allocated == b.allocated && a.broken == b.broken;
}

bool operator!=(const Outcome& a, const Outcome& b) { return !(a == b); }

Outcome CallOnce(JsonArraySortFn fn, const Args& args, ByteMemoryPool* pool) {
  ByteMemoryPool fresh(0);
  if (pool == nullptr) pool = &fresh;
  // A pool passed in may already be in use, so the checks below compare with its state before the
  // call, not with an empty pool.
  const MemoryChunk* head = pool->chucks();
  const size_t used = HeadAllocated(*pool);

  const std::unique_ptr<char[]> json = ExactCopy(args.json);
  const std::unique_ptr<char[]> order = ExactCopy(args.order);
  const std::unique_ptr<char[]> column = ExactCopy(args.column);
  StringRef json_ref(static_cast<uint32_t>(args.json.size()), json.get());
  StringRef order_ref(static_cast<uint32_t>(args.order.size()), order.get());
  StringRef column_ref(static_cast<uint32_t>(args.column.size()), column.get());
  // The size starts at 3, so that a call which rejects the text without setting it to 0 is
  // noticed.
  StringRef out(3, kUntouched);
  UDFContext ctx{pool, nullptr};
  fn(&ctx, &json_ref, &order_ref, &column_ref, args.n, args.desc, &out);

  Outcome outcome{std::nullopt, out.data_, ChunkCount(*pool),
                  HeadAllocated(*pool), ""};
  // The address is compared, not the bytes. This is what tells rejected text from an empty result,
  // whose data_ must lie in the pool.
  if (out.data_ == kUntouched) {
    if (out.size_ != 0) {
      outcome.broken =
          "rejected text, but out->size_ is " + std::to_string(out.size_);
    } else if (pool->chucks() != head) {
      // Checked before the bytes, as HeadAllocated speaks of the head chunk and compares with used
      // only while the head is the same.
      outcome.broken = "rejected text took a chunk";
    } else if (outcome.allocated != used) {
      outcome.broken = "rejected text took pool memory";
    }
  } else if (!InPool(*pool, out.data_, out.size_)) {
    // The result stays nullopt, so bytes outside the pool are not read.
    outcome.broken = "result outside the pool";
  } else {
    outcome.result = std::string(ViewOf(out));
    if (out.size_ > args.json.size()) {
      outcome.broken = "result longer than the text";
    }
  }
  return outcome;
}

std::ostream& operator<<(std::ostream& os, const Args& args) {
  return os << "json " << Quoted(args.json) << " order " << Quoted(args.order)
            << " column " << Quoted(args.column) << " n " << args.n
            << (args.desc ? " desc" : " asc");
}

std::ostream& operator<<(std::ostream& os, const Outcome& outcome) {
  if (outcome.result) {
    os << "gave " << Quoted(*outcome.result);
  } else {
    os << "rejected";
  }
  os << ", chunks " << outcome.chunks << ", allocated " << outcome.allocated;
  if (!outcome.broken.empty()) os << ", broke the contract: " << outcome.broken;
  return os;
}

}  // namespace kit
}  // namespace zelvora
