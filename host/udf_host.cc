#include "udf_host.h"

#include <dlfcn.h>

namespace zelvora {
namespace host {

UdfLibrary::~UdfLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

bool UdfLibrary::Open(const std::string& path, std::string* error) {
  // A bare file name would make dlopen search the library path instead.
  const std::string where =
      path.find('/') == std::string::npos ? "./" + path : path;
  handle_ = dlopen(where.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = dlerror();
    *error = why != nullptr ? why : "cannot load " + path;
    return false;
  }
  return true;
}

void* UdfLibrary::Resolve(const char* name, std::string* error) const {
  dlerror();
  void* sym = handle_ == nullptr ? nullptr : dlsym(handle_, name);
  if (sym == nullptr) {
    *error = std::string("library does not export ") + name;
  }
  return sym;
}

}  // namespace host
}  // namespace zelvora
