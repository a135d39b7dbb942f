// libFuzzer target for json_array_sort, linked with the function's object
// code and built with AddressSanitizer and UndefinedBehaviorSanitizer.
//
// An input stands for one call's arguments (fuzz_input.h). The seeds are
// the case tables' rows (write_seeds.cc) and the inputs in regressions/.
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
#include <string_view>

#include "fuzz_input.h"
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
  const Args args = zelvora::fuzz::Decode(data, size);
  const Outcome first = Call(args);
  CHECK(Call(args) == first);

  if (portable != nullptr && KernelsAgree(args.json)) {
    const zelvora::kit::KernelPin pin(portable);
    CHECK(Call(args) == first);
  }
  return 0;
}
