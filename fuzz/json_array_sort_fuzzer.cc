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
// - where every kernel reads the text alike (KernelsReadAlike), the scanner
//   build (tests/support/json_array_sort_scanner.h), which shares no JSON
//   parser with the function, gives the same outcome, bytes and pool use,
//   for the count and direction that the input encodes; and so does the
//   portable kernel.
//
// CallOnce passes every argument in a heap block of exactly its size (null
// when empty), so a read past its end is caught.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "fuzz_input.h"
#include "json_array_sort.h"
#include "simdjson.h"
#include "support/call.h"
#include "support/json_array_sort_scanner.h"
#include "support/kernels.h"

namespace {

using zelvora::kit::Args;
using zelvora::kit::CallOnce;
using zelvora::kit::Outcome;
using zelvora::scanner::json_array_sort_scanner;
using zelvora::scanner::KernelsReadAlike;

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

  if (!KernelsReadAlike(args.json)) return 0;
  const Outcome want = CallOnce(json_array_sort_scanner, args);
  if (first != want) {
    std::ostringstream os;
    os << "differs from the scanner: " << args << "\nwant " << want << "\ngot  "
       << first << "\n";
    std::fputs(os.str().c_str(), stderr);
    std::abort();
  }
  if (portable != nullptr) {
    const zelvora::kit::KernelPin pin(portable);
    CHECK(Call(args) == first);
  }
  return 0;
}
