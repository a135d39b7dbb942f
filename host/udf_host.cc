// Host-side helpers: loading a UDF library and reading a pool's chunks.
#include "udf_host.h"

#include <dlfcn.h>

#include <cstring>
#include <functional>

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

// The pool and the chunk are standard-layout classes whose field offsets the
// SDK pins; the host reads them by offset, as the engine does.
template <typename T>
static T ReadField(const void* object, size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const char*>(object) + offset, sizeof value);
  return value;
}

const base::MemoryChunk* HeadChunk(const base::ByteMemoryPool& pool) {
  return ReadField<const base::MemoryChunk*>(&pool, 0);
}

ChunkView ViewChunk(const base::MemoryChunk* chunk) {
  return ChunkView{chunk, ReadField<size_t>(chunk, 8),
                   ReadField<size_t>(chunk, 16),
                   ReadField<const char*>(chunk, 24)};
}

static void ForEachChunk(const base::ByteMemoryPool& pool,
                         const std::function<void(const ChunkView&)>& fn) {
  for (const base::MemoryChunk* c = HeadChunk(pool); c != nullptr;
       c = ReadField<const base::MemoryChunk*>(c, 0)) {
    fn(ViewChunk(c));
  }
}

size_t ChunkCount(const base::ByteMemoryPool& pool) {
  size_t count = 0;
  ForEachChunk(pool, [&](const ChunkView&) { ++count; });
  return count;
}

bool InPool(const base::ByteMemoryPool& pool, const char* p, size_t size) {
  const auto addr = reinterpret_cast<uintptr_t>(p);
  bool found = false;
  ForEachChunk(pool, [&](const ChunkView& c) {
    const auto start = reinterpret_cast<uintptr_t>(c.mem);
    if (addr >= start && addr + size <= start + c.allocated) found = true;
  });
  return found;
}

}  // namespace host
}  // namespace zelvora
