/*
 * Sends the forms of operator new through Allocate and those of delete through Release, which
 * share four atomic counters. FailAllocation sets the counters up and arms them, and StopFailing
 * disarms them and reports the count; between the two, one chosen allocation can fail. The number
 * of live blocks is kept whether armed or not, from the start of the program.
 */
#include "support/failing_allocator.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> g_armed{false};
std::atomic<long> g_allocations{0};  // since FailAllocation
std::atomic<long> g_fail_at{0};
// FailAllocation does not reset it, so a leak shows as the difference between two readings.
std::atomic<long> g_live{0};

const std::size_t kPlain = alignof(std::max_align_t);

void* Allocate(std::size_t size, std::size_t alignment) noexcept {
  // Unarmed, the count does not move. With g_fail_at 3 the third allocation fails and the fourth
  // succeeds again; 0 matches none, as the first increment already gives 1.
  if (g_armed && ++g_allocations == g_fail_at) return nullptr;
  // malloc(0) may return null, which would pass for a failure, while new must give a pointer for
  // size 0.
  if (size == 0) size = 1;
  void* p = nullptr;
  if (alignment <= kPlain) {
    p = std::malloc(size);
  } else if (posix_memalign(&p, alignment, size) != 0) {
    // posix_memalign reports failure by its return value and need not leave p null.
    p = nullptr;
  }
  if (p != nullptr) ++g_live;
  return p;
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
  if (void* p = Allocate(size, alignment)) return p;
  throw std::bad_alloc();
}

void Release(void* p) noexcept {
  // Deleting null is allowed and must not lower the count.
  if (p == nullptr) return;
  --g_live;
  std::free(p);
}

std::size_t Alignment(std::align_val_t a) {
  return static_cast<std::size_t>(a);
}

}  // namespace

namespace zelvora {
namespace kit {

// Arming comes last, so that no allocation is measured against the counters of an earlier round.
void FailAllocation(long fail_at) {
  g_allocations = 0;
  g_fail_at = fail_at;
  g_armed = true;
}

long StopFailing() {
  // Disarmed before the count is read, so that later allocations, the caller's own included, leave
  // it alone.
  g_armed = false;
  return g_allocations;
}

long LiveBlocks() { return g_live; }

}  // namespace kit
}  // namespace zelvora

// Every form, so that no allocation passes by the count: the nothrow ones
// too, which simdjson uses.
void* operator new(std::size_t n) { return AllocateOrThrow(n, kPlain); }
void* operator new[](std::size_t n) { return AllocateOrThrow(n, kPlain); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return Allocate(n, kPlain);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return Allocate(n, kPlain);
}
void* operator new(std::size_t n, std::align_val_t a) {
  return AllocateOrThrow(n, Alignment(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
  return AllocateOrThrow(n, Alignment(a));
}
void* operator new(std::size_t n, std::align_val_t a,
                   const std::nothrow_t&) noexcept {
  return Allocate(n, Alignment(a));
}
void* operator new[](std::size_t n, std::align_val_t a,
                     const std::nothrow_t&) noexcept {
  return Allocate(n, Alignment(a));
}
// Every block comes from malloc or posix_memalign, which free releases
// whatever form of new took it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  Release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  Release(p);
}
void operator delete(void* p, std::align_val_t,
                     const std::nothrow_t&) noexcept {
  Release(p);
}
void operator delete[](void* p, std::align_val_t,
                       const std::nothrow_t&) noexcept {
  Release(p);
}
#pragma GCC diagnostic pop
