#include "udf_host.h"

#include <dlfcn.h>
#include <link.h>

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
  if (sym == nullptr || !IsOwnFunction(sym)) {
    *error = std::string("library does not export ") + name;
    return nullptr;
  }
  return sym;
}

// dlsym on the library's handle also finds what the libraries it depends on
// export (memset, environ), and finds data as well as functions: only the
// start of a function that lies in the library itself is one of its UDFs.
bool UdfLibrary::IsOwnFunction(void* address) const {
  link_map* own = nullptr;
  void* object = nullptr;  // the link_map of the object that holds address
  void* symbol = nullptr;  // the ElfW(Sym) of the symbol at address
  Dl_info info;
  if (dlinfo(handle_, RTLD_DI_LINKMAP, &own) != 0 ||
      dladdr1(address, &info, &object, RTLD_DL_LINKMAP) == 0 ||
      dladdr1(address, &info, &symbol, RTLD_DL_SYMENT) == 0) {
    return false;
  }
  return object == own && symbol != nullptr && info.dli_saddr == address &&
         ELF64_ST_TYPE(static_cast<const ElfW(Sym)*>(symbol)->st_info) ==
             STT_FUNC;
}

}  // namespace host
}  // namespace zelvora
