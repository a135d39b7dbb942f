// simdjson's kernels: the one this processor would run, the portable one,
// every one built in, and pinning one for the parses that follow. The
// function's parser takes the kernel that simdjson holds active when it is
// made, in this process's one copy of libsimdjson, also when the function
// is called through the loaded library.
#ifndef ZELVORA_TESTS_SUPPORT_KERNELS_H_
#define ZELVORA_TESTS_SUPPORT_KERNELS_H_

#include <string>
#include <vector>

#include "simdjson.h"

namespace zelvora {
namespace kit {

// The name of the portable kernel, which every processor runs.
inline const char kPortableKernel[] = "fallback";

const simdjson::implementation* BestKernel();

// Null when simdjson was built without it.
const simdjson::implementation* PortableKernel();

// The names of all kernels built into simdjson, whether this processor
// runs them or not.
std::vector<std::string> KernelNames();

// Makes kernel the active one while the pin lives, then the one before.
class KernelPin {
 public:
  explicit KernelPin(const simdjson::implementation* kernel);
  KernelPin(const KernelPin&) = delete;
  KernelPin& operator=(const KernelPin&) = delete;
  ~KernelPin();

 private:
  const simdjson::implementation* before_;
};

}  // namespace kit
}  // namespace zelvora

#endif  // ZELVORA_TESTS_SUPPORT_KERNELS_H_
