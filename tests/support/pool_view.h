// A look into a ByteMemoryPool through the SDK's read-only accessors: how
// many chunks it holds, how much of its head chunk is handed out, and
// whether some bytes lie in it.
#ifndef ZELVORA_TESTS_SUPPORT_POOL_VIEW_H_
#define ZELVORA_TESTS_SUPPORT_POOL_VIEW_H_

#include <cstddef>

#include "base/mem_pool.h"

namespace zelvora {
namespace kit {

size_t ChunkCount(const base::ByteMemoryPool& pool);

// The bytes handed out of the head chunk; 0 for an empty pool.
size_t HeadAllocated(const base::ByteMemoryPool& pool);

// True when [p, p + size) lies inside the handed-out bytes of one chunk.
bool InPool(const base::ByteMemoryPool& pool, const char* p, size_t size);

}  // namespace kit
}  // namespace zelvora

#endif  // ZELVORA_TESTS_SUPPORT_POOL_VIEW_H_
