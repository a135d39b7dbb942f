// Host-side helpers: loading a UDF library and looking into a pool.
//
// These are what a host engine does around a call, kept apart from the UDF
// library: dlopen the library, resolve a function by name, and read the
// pool's chunk list through the field layout that the SDK pins.
#ifndef ZELVORA_HOST_UDF_HOST_H_
#define ZELVORA_HOST_UDF_HOST_H_

#include <cstddef>
#include <cstdint>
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
  // The address of the exported symbol name, or null with error set.
  void* Resolve(const char* name, std::string* error) const;

 private:
  void* handle_ = nullptr;
};

// A snapshot of one chunk, read through the shared layout.
struct ChunkView {
  const base::MemoryChunk* chunk;
  size_t size;       // chuck_size_
  size_t allocated;  // allocated_size_
  const char* mem;   // mem_
};

// The pool's head chunk (null for an empty pool).
const base::MemoryChunk* HeadChunk(const base::ByteMemoryPool& pool);
ChunkView ViewChunk(const base::MemoryChunk* chunk);
// The number of chunks in the pool.
size_t ChunkCount(const base::ByteMemoryPool& pool);
// True when [p, p + size) lies inside one chunk's handed-out bytes.
bool InPool(const base::ByteMemoryPool& pool, const char* p, size_t size);

}  // namespace host
}  // namespace zelvora

#endif  // ZELVORA_HOST_UDF_HOST_H_
