// The host engine's half of the pool: construction and release.
//
// A UDF library only allocates (ByteMemoryPool::Alloc, header code). The
// host creates the pool, hands it over in UDFContext::pool, reads the result
// and then resets or destroys the pool, which releases every chunk, the ones
// that a library's Alloc pushed included. These bodies are linked into the
// host, never into a UDF library.
#include "base/mem_pool.h"

namespace zelvora {
namespace base {

MemoryChunk::~MemoryChunk() { delete[] mem_; }

MemoryChunk* MemoryChunk::next() { return next_; }

// init_size 0 leaves the pool empty; Alloc then creates the first chunk.
ByteMemoryPool::ByteMemoryPool(size_t init_size) : chucks_(nullptr) {
  if (init_size != 0) ExpandStorage(init_size);
}

ByteMemoryPool::~ByteMemoryPool() { Reset(); }

void ByteMemoryPool::Reset() {
  while (chucks_ != nullptr) {
    MemoryChunk* next = chucks_->next();
    delete chucks_;
    chucks_ = next;
  }
}

}  // namespace base
}  // namespace zelvora
