// libFuzzer target for json_array_sort, linked with the function's object
// code and built with AddressSanitizer and UndefinedBehaviorSanitizer.
//
// An input is split into the call's arguments:
//
//   byte 0      bit 0: desc; bit 1: column is the order name; bits 2-7: the
//               count c, where 62 stands for INT32_MIN, 63 for -1 and any
//               other value for itself
//   ORDER '\n'  the sort field name
//   COLUMN '\n' the value field name
//   JSON        the rest: the JSON text
//
// A missing part is empty. No JSON key holds a raw line feed, so the
// separators take nothing away from the names.
//
// Besides "did not crash", every call must keep these:
// - on rejection, out is (size_ 0, the caller's data_) and the pool holds no
//   chunk; on success, the result lies inside the pool's handed-out bytes
//   and is never longer than the JSON text;
// - the same call again gives the same outcome and bytes;
// - where the two kernels read the text alike (see KernelsAgree), the
//   portable kernel gives the same outcome and bytes as the processor's.
//
// Every argument lives in a heap buffer of exactly its size (null when
// empty), so a read past its end is caught.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "json_array_sort.h"
#include "simdjson.h"
#include "support/pool_view.h"

namespace {

using zelvora::base::ByteMemoryPool;
using zelvora::base::StringRef;
using zelvora::base::UDFContext;

#define CHECK(cond)                                                         \
  do {                                                                      \
    if (!(cond)) {                                                          \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, \
                   #cond);                                                  \
      std::abort();                                                         \
    }                                                                       \
  } while (0)

// A copy of [data, data + size) in a heap block of exactly size bytes.
struct Arg {
  std::unique_ptr<char[]> bytes;
  StringRef ref;

  Arg(const uint8_t* data, size_t size)
      : bytes(size == 0 ? nullptr : new char[size]),
        ref(static_cast<uint32_t>(size), bytes.get()) {
    if (size != 0) std::memcpy(bytes.get(), data, size);
  }
};

// A part of the fuzzer's input.
struct Span {
  const uint8_t* data;
  size_t size;
};

// The bytes up to the next '\n' (or the end); steps over the '\n'.
Span NextLine(Span& rest) {
  const void* nl =
      rest.size == 0 ? nullptr : std::memchr(rest.data, '\n', rest.size);
  const Span line{rest.data,
                  nl == nullptr
                      ? rest.size
                      : size_t(static_cast<const uint8_t*>(nl) - rest.data)};
  const size_t step = nl == nullptr ? line.size : line.size + 1;
  rest = Span{rest.data + step, rest.size - step};
  return line;
}

struct Input {
  Arg json, order, column;
  int32_t n;
  bool desc;
};

std::unique_ptr<Input> Split(const uint8_t* data, size_t size) {
  const uint8_t control = size == 0 ? 0 : data[0];
  Span rest{data + (size == 0 ? 0 : 1), size == 0 ? 0 : size - 1};
  const Span order = NextLine(rest);
  const Span column_line = NextLine(rest);
  const Span column = (control & 2) ? order : column_line;
  const int count = control >> 2;
  return std::unique_ptr<Input>(new Input{Arg(rest.data, rest.size),
                                          Arg(order.data, order.size),
                                          Arg(column.data, column.size),
                                          count == 62   ? INT32_MIN
                                          : count == 63 ? -1
                                                        : count,
                                          (control & 1) != 0});
}

const char kSentinel[] = "caller's";

// One call with a fresh pool; nullopt when the text was rejected. Checks the
// result and pool contract of a single call.
std::optional<std::string> Call(Input& in) {
  ByteMemoryPool pool(0);
  UDFContext ctx{&pool, nullptr};
  StringRef out(3, kSentinel);
  json_array_sort(&ctx, &in.json.ref, &in.order.ref, &in.column.ref, in.n,
                  in.desc, &out);
  if (out.data_ == kSentinel) {
    CHECK(out.size_ == 0);
    CHECK(zelvora::kit::ChunkCount(pool) == 0);
    return std::nullopt;
  }
  CHECK(out.size_ <= in.json.ref.size_);
  CHECK(zelvora::kit::InPool(pool, out.data_, out.size_));
  return std::string(out.data_, out.size_);
}

// The kernels read some texts differently, each within its own rules:
// - outside strings: bytes that are not valid UTF-8, and a quote glued to the
//   end of a bare word (a byte that is neither blank nor one of []{},:), are
//   rejected up front by the vector kernels and passed by the portable one;
//   a raw control byte other than the four blanks is a word byte to the
//   portable kernel, while the vector kernels' byte classes read some of
//   them as blanks or punctuation (0x0C as ",", 0x1A as ":");
// - inside strings, the byte after a backslash: a raw control byte is
//   rejected by the vector kernels and passed by the portable one; a
//   non-ASCII byte is rejected as bad UTF-8 by the portable kernel and
//   passed by the vector ones (the bad escape fails only if that string is
//   read).
// Texts free of all of these must give the same result under both.
bool KernelsAgree(const StringRef& json) {
  if (!simdjson::validate_utf8(json.data_, json.size_)) return false;
  bool in_string = false, escaped = false, bare = false;
  for (uint32_t i = 0; i < json.size_; ++i) {
    const auto b = static_cast<unsigned char>(json.data_[i]);
    const bool blank = b == ' ' || b == '\t' || b == '\n' || b == '\r';
    if (in_string) {
      if (escaped) {
        if (b < 0x20 || b >= 0x80) return false;
        escaped = false;
      } else if (b == '\\') {
        escaped = true;
      } else if (b == '"') {
        in_string = false;
      }
    } else if (b == '"') {
      if (bare) return false;
      in_string = true;
    } else if (b < 0x20 && !blank) {
      return false;
    } else {
      bare = !blank && std::strchr("[]{},:", b) == nullptr;
    }
  }
  return true;
}

// The processor's kernel, chosen now rather than on the first parse, and the
// portable one (null when this simdjson has none).
const simdjson::implementation* native = nullptr;
const simdjson::implementation* portable = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  native = simdjson::get_available_implementations().detect_best_supported();
  simdjson::get_active_implementation() = native;
  portable = simdjson::get_available_implementations()["fallback"];
  if (portable == native) portable = nullptr;
  std::fprintf(stderr, "kernels: %s against %s\n", native->name().c_str(),
               portable == nullptr ? "none" : portable->name().c_str());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::unique_ptr<Input> in = Split(data, size);
  const std::optional<std::string> first = Call(*in);
  CHECK(Call(*in) == first);

  if (portable != nullptr && KernelsAgree(in->json.ref)) {
    simdjson::get_active_implementation() = portable;
    const std::optional<std::string> by_portable = Call(*in);
    simdjson::get_active_implementation() = native;
    CHECK(by_portable == first);
  }
  return 0;
}
