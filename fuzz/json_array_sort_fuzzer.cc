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
// - the contract of out and the pool that the test kit's CallOnce checks:
//   on rejection, out is (size_ 0, the caller's data_) and the pool holds no
//   chunk; on success, the result lies inside the pool's handed-out bytes
//   and is never longer than the JSON text;
// - the same call again gives the same outcome, bytes and pool use;
// - where the two kernels read the text alike (see KernelsAgree), the
//   portable kernel gives the same outcome, bytes and pool use as the
//   processor's.
//
// CallOnce passes every argument in a heap block of exactly its size (null
// when empty), so a read past its end is caught.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "json_array_sort.h"
#include "simdjson.h"
#include "support/call.h"
#include "support/kernels.h"

namespace {

using zelvora::kit::Args;
using zelvora::kit::CallOnce;
using zelvora::kit::Outcome;

#define CHECK(cond)                                                         \
  do {                                                                      \
    if (!(cond)) {                                                          \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, \
                   #cond);                                                  \
      std::abort();                                                         \
    }                                                                       \
  } while (0)

// A part of the fuzzer's input.
struct Span {
  const uint8_t* data;
  size_t size;

  std::string ToString() const {
    return size == 0 ? std::string()
                     : std::string(reinterpret_cast<const char*>(data), size);
  }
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

Args Split(const uint8_t* data, size_t size) {
  const uint8_t control = size == 0 ? 0 : data[0];
  Span rest{data + (size == 0 ? 0 : 1), size == 0 ? 0 : size - 1};
  const Span order = NextLine(rest);
  const Span column_line = NextLine(rest);
  const Span column = (control & 2) ? order : column_line;
  const int count = control >> 2;
  Args args;
  args.json = rest.ToString();
  args.order = order.ToString();
  args.column = column.ToString();
  args.n = count == 62 ? INT32_MIN : count == 63 ? -1 : count;
  args.desc = (control & 1) != 0;
  return args;
}

// One call with a fresh pool, which must keep the contract of out and the
// pool.
Outcome Call(const Args& args) {
  const Outcome outcome = CallOnce(json_array_sort, args);
  if (!outcome.broken.empty()) {
    std::fprintf(stderr, "contract broken: %s\n", outcome.broken.c_str());
    std::abort();
  }
  return outcome;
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
bool KernelsAgree(std::string_view json) {
  if (!simdjson::validate_utf8(json.data(), json.size())) return false;
  bool in_string = false, escaped = false, bare = false;
  for (const char c : json) {
    const auto b = static_cast<unsigned char>(c);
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
  native = zelvora::kit::BestKernel();
  simdjson::get_active_implementation() = native;
  portable = zelvora::kit::PortableKernel();
  if (portable == native) portable = nullptr;
  std::fprintf(stderr, "kernels: %s against %s\n", native->name().c_str(),
               portable == nullptr ? "none" : portable->name().c_str());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Args args = Split(data, size);
  const Outcome first = Call(args);
  CHECK(Call(args) == first);

  if (portable != nullptr && KernelsAgree(args.json)) {
    const zelvora::kit::KernelPin pin(portable);
    CHECK(Call(args) == first);
  }
  return 0;
}
