/*
 * Walks the pool's linked chunks from the head, counting them or comparing addresses with what
 * they have handed out.
 */
#include "support/pool_view.h"

#include <cstdint>

namespace zelvora {
namespace kit {

using base::ByteMemoryPool;
using base::MemoryChunk;

size_t ChunkCount(const ByteMemoryPool& pool) {
  size_t count = 0;
  for (const MemoryChunk* c = pool.chucks(); c != nullptr; c = c->next()) {
    ++count;
  }
  return count;
}

size_t HeadAllocated(const ByteMemoryPool& pool) {
  return pool.chucks() == nullptr ? 0 : pool.chucks()->allocated_size();
}

bool InPool(const ByteMemoryPool& pool, const char* p, size_t size) {
  // Compared as integers, since C++ leaves < between pointers into different chunks unspecified.
  const auto begin = reinterpret_cast<uintptr_t>(p);
  for (const MemoryChunk* c = pool.chucks(); c != nullptr; c = c->next()) {
    const auto mem = reinterpret_cast<uintptr_t>(c->mem());
    // With size 0, the address just past the handed-out bytes passes too.
    if (begin >= mem && begin + size <= mem + c->allocated_size()) return true;
  }
  return false;
}

}  // namespace kit
}  // namespace zelvora
