// A test program's replacement of every form of operator new and delete,
// which counts the blocks held and can fail a chosen allocation, as the
// heap does when memory runs out: the throwing forms throw std::bad_alloc,
// the nothrow forms return null.
//
// Linked into a test program, it serves the libraries loaded into it too.
// One thread at a time may arm it.
#ifndef ZELVORA_TESTS_SUPPORT_FAILING_ALLOCATOR_H_
#define ZELVORA_TESTS_SUPPORT_FAILING_ALLOCATOR_H_

namespace zelvora {
namespace kit {

// Starts counting allocations from 0; the fail_at-th from now (counting
// from 1) fails, none for 0.
void FailAllocation(long fail_at);

// Stops failing and counting; returns how many allocations were made since
// FailAllocation.
long StopFailing();

// The number of blocks from new that have not been deleted.
long LiveBlocks();

}  // namespace kit
}  // namespace zelvora

#endif  // ZELVORA_TESTS_SUPPORT_FAILING_ALLOCATOR_H_
