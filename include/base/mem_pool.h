// ByteMemoryPool: the host-owned bump allocator that UDF results live in.
//
// A pool is a singly linked list of MemoryChunks, newest first. A UDF takes
// the bytes of its result with ByteMemoryPool::Alloc and never releases
// them; the host engine resets or destroys the pool once it has read the
// result. Alloc never returns null: a request that the head chunk cannot
// hold pushes a new head chunk of max(request, DEFAULT_CHUCK_SIZE) bytes,
// and the free tail of the old head is not used again. There is no
// alignment: consecutive allocations are contiguous bytes.
//
// The host engine reads the fields of both classes directly, so their order
// and widths are fixed; a host written in C++ may read them through the const
// accessors instead. The constructor, destructor and Reset of the pool and
// the destructor and the non-const next() of the chunk belong to the host
// engine and are not defined here.
//
// Neither class can be copied: a copy would share the chunks (or the chunk's
// storage) with the original, and both would release them.
#ifndef ZELVORA_BASE_MEM_POOL_H_
#define ZELVORA_BASE_MEM_POOL_H_

#include <cstddef>

namespace zelvora {
namespace base {

class MemoryChunk {
 public:
  enum : unsigned int { DEFAULT_CHUCK_SIZE = 4096 };

  MemoryChunk(MemoryChunk* next, size_t request_size)
      : next_(next),
        chuck_size_(request_size >= size_t{DEFAULT_CHUCK_SIZE}
                        ? request_size
                        : size_t{DEFAULT_CHUCK_SIZE}),
        allocated_size_(0),
        mem_(new char[chuck_size_]) {
    static_assert(offsetof(MemoryChunk, next_) == 0, "layout is shared");
    static_assert(offsetof(MemoryChunk, chuck_size_) == 8, "layout is shared");
    static_assert(offsetof(MemoryChunk, allocated_size_) == 16,
                  "layout is shared");
    static_assert(offsetof(MemoryChunk, mem_) == 24, "layout is shared");
  }
  MemoryChunk(const MemoryChunk&) = delete;
  MemoryChunk& operator=(const MemoryChunk&) = delete;
  ~MemoryChunk();

  MemoryChunk* next();

  // The fields, read only.
  const MemoryChunk* next() const { return next_; }
  size_t chuck_size() const { return chuck_size_; }
  size_t allocated_size() const { return allocated_size_; }
  const char* mem() const { return mem_; }

  size_t available_size() const { return chuck_size_ - allocated_size_; }

  // request_size fresh bytes of this chunk, or null when it has too little
  // room. A request of 0 returns the current end without moving it.
  char* Alloc(size_t request_size) {
    if (request_size > available_size()) return nullptr;
    char* result = const_cast<char*>(mem_) + allocated_size_;
    allocated_size_ += request_size;
    return result;
  }

 private:
  MemoryChunk* next_;        // the list head before this chunk was added
  const size_t chuck_size_;  // capacity in bytes
  size_t allocated_size_;    // bytes handed out from the start of mem_
  const char* mem_;          // chuck_size_ bytes from new[]
};

class ByteMemoryPool {
 public:
  explicit ByteMemoryPool(size_t init_size);
  ByteMemoryPool(const ByteMemoryPool&) = delete;
  ByteMemoryPool& operator=(const ByteMemoryPool&) = delete;
  ~ByteMemoryPool();

  // Releases every chunk, those that Alloc added included.
  void Reset();

  // The head chunk, read only; null while the pool has no chunk.
  const MemoryChunk* chucks() const { return chucks_; }

  // request_size fresh bytes; never null. Throws std::bad_alloc when the
  // heap is exhausted, leaving the pool as it was.
  char* Alloc(size_t request_size) {
    if (chucks_ == nullptr || chucks_->available_size() < request_size) {
      ExpandStorage(request_size);
    }
    return chucks_->Alloc(request_size);
  }

  // Pushes a new head chunk that holds at least request_size bytes.
  void ExpandStorage(size_t request_size) {
    chucks_ = new MemoryChunk(chucks_, request_size);
  }

 private:
  MemoryChunk* chucks_;  // head of the chunk list, newest first; may be null
};

static_assert(sizeof(MemoryChunk) == 32, "MemoryChunk layout is shared");
static_assert(sizeof(ByteMemoryPool) == sizeof(void*),
              "ByteMemoryPool layout is shared");

}  // namespace base
}  // namespace zelvora

#endif  // ZELVORA_BASE_MEM_POOL_H_
