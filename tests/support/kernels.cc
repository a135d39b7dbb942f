/*
 * Looks kernels up in simdjson's own list and swaps its process-wide active pointer, so pins that
 * overlap must end in the reverse order of their making.
 */
#include "support/kernels.h"

namespace zelvora {
namespace kit {

const simdjson::implementation* BestKernel() {
  return simdjson::get_available_implementations().detect_best_supported();
}

const simdjson::implementation* PortableKernel() {
  return simdjson::get_available_implementations()[kPortableKernel];
}

std::vector<std::string> KernelNames() {
  std::vector<std::string> names;
  for (const simdjson::implementation* kernel :
       simdjson::get_available_implementations()) {
    names.push_back(kernel->name());
  }
  return names;
}

// before_ is read ahead of the body's assignment; the other way round, the destructor would put
// back kernel itself.
KernelPin::KernelPin(const simdjson::implementation* kernel)
    : before_(simdjson::get_active_implementation()) {
  simdjson::get_active_implementation() = kernel;
}

KernelPin::~KernelPin() { simdjson::get_active_implementation() = before_; }

}  // namespace kit
}  // namespace zelvora
