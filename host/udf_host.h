// Loading a UDF library and resolving its functions by name, as a host
// engine does before it calls them.
#ifndef ZELVORA_HOST_UDF_HOST_H_
#define ZELVORA_HOST_UDF_HOST_H_

#include <string>

#include "udf/zelvora_udf.h"

namespace zelvora {
namespace host {

// A UDF of one string argument with a string result, e.g. trim(s).
using StringFn = void (*)(base::UDFContext*, base::StringRef*,
                          base::StringRef*);

// A loaded UDF library; unloaded when destroyed.
class UdfLibrary {
 public:
  UdfLibrary() = default;
  UdfLibrary(const UdfLibrary&) = delete;
  UdfLibrary& operator=(const UdfLibrary&) = delete;
  ~UdfLibrary();

  // Loads the shared object at path. On failure returns false and sets error.
  bool Open(const std::string& path, std::string* error);
  // The address of the function name that the library itself exports, or
  // null with error set.
  void* Resolve(const char* name, std::string* error) const;

 private:
  bool IsOwnFunction(void* address) const;

  void* handle_ = nullptr;
};

}  // namespace host
}  // namespace zelvora

#endif  // ZELVORA_HOST_UDF_HOST_H_
