/*
 * Checks how one memory chunk hands out bytes, then how a pool grows by chaining chunks with the
 * newest at the head. The pool cases are tables of requests run in order on one pool. Each step
 * builds on the head chunk left by the step before, so reordering steps changes what they must
 * give.
 */
#include "base/mem_pool.h"

#include <gtest/gtest.h>

#include "support/pool_view.h"

using zelvora::base::ByteMemoryPool;
using zelvora::base::MemoryChunk;
using zelvora::kit::ChunkCount;

namespace {

TEST(MemoryChunkTest, AllocatesContiguouslyUntilFull) {
  MemoryChunk chunk(nullptr, 10);
  EXPECT_EQ(chunk.available_size(), 4096u);  // never below the default
  char* p = chunk.Alloc(3);
  EXPECT_EQ(chunk.Alloc(5), p + 3);
  EXPECT_EQ(chunk.Alloc(0), p + 8);
  // 3 + 5 + 0 bytes are already taken, and 4096 - 8 = 4088.
  EXPECT_EQ(chunk.Alloc(4088), p + 8);  // exactly the free room
  EXPECT_EQ(chunk.available_size(), 0u);
  EXPECT_EQ(chunk.Alloc(1), nullptr);
  EXPECT_EQ(chunk.Alloc(0), p + 4096);
}

struct Step {
  size_t request;
  size_t chunks;     // chunks in the pool afterwards
  size_t head_size;  // capacity of the head chunk afterwards
  size_t allocated;  // bytes handed out of the head chunk afterwards
  // Also true for the first request, as the pool starts without a chunk.
  bool new_head;     // the request started a new chunk
};

struct PoolCase {
  const char* name;
  std::vector<Step> steps;
};

class PoolTest : public ::testing::TestWithParam<PoolCase> {};

TEST_P(PoolTest, ChunksFollowRequests) {
  ByteMemoryPool pool(0);
  EXPECT_EQ(pool.chucks(), nullptr);
  const char* end = nullptr;            // end of the previous allocation
  const MemoryChunk* before = nullptr;  // the head chunk before the request
  for (const Step& s : GetParam().steps) {
    SCOPED_TRACE(s.request);
    char* p = pool.Alloc(s.request);
    ASSERT_NE(p, nullptr);
    const MemoryChunk& head = *pool.chucks();
    EXPECT_EQ(ChunkCount(pool), s.chunks);
    EXPECT_EQ(head.chuck_size(), s.head_size);
    EXPECT_EQ(head.allocated_size(), s.allocated);
    EXPECT_EQ(head.available_size(), s.head_size - s.allocated);
    // The allocated size already counts this request: after 3 and then 5 bytes it is 8, so the 5
    // begin at offset 3.
    EXPECT_EQ(p, head.mem() + head.allocated_size() - s.request);
    if (s.new_head) {
      EXPECT_EQ(p, head.mem());
      // Null on the first step, where the new chunk ends the chain.
      EXPECT_EQ(head.next(), before);
    } else {
      EXPECT_EQ(p, end);
      EXPECT_EQ(&head, before);
    }
    end = p + s.request;
    before = &head;
  }
}

// In ShortHeadIsAbandoned, 3996 bytes leave 100 free, too few for 200, so a second chunk starts
// and the 50 follow there, at offset 200.
INSTANTIATE_TEST_SUITE_P(
    Alloc, PoolTest,
    ::testing::Values(
        PoolCase{"ZeroOnEmptyPool", {{0, 1, 4096, 0, true}}},
        PoolCase{"LargeRequestGetsExactChunk", {{5000, 1, 5000, 5000, true}}},
        PoolCase{"SmallRequestsAreContiguous",
                 {{3, 1, 4096, 3, true}, {5, 1, 4096, 8, false}}},
        PoolCase{"ExactFitDoesNotExpand",
                 {{3996, 1, 4096, 3996, true}, {100, 1, 4096, 4096, false}}},
        PoolCase{"ShortHeadIsAbandoned",
                 {{3996, 1, 4096, 3996, true},
                  {200, 2, 4096, 200, true},
                  {50, 2, 4096, 250, false}}},
        PoolCase{"LargeAfterSmall",
                 {{10, 1, 4096, 10, true},
                  {10000, 2, 10000, 10000, true},
                  {1, 3, 4096, 1, true}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PoolTest, ResetReleasesEveryChunk) {
  ByteMemoryPool pool(100);
  EXPECT_EQ(ChunkCount(pool), 1u);
  EXPECT_EQ(pool.chucks()->chuck_size(), 4096u);
  pool.Alloc(5000);
  // The 5000 bytes filled a chunk of exactly that size, so this request needs a third.
  pool.Alloc(4000);
  EXPECT_EQ(ChunkCount(pool), 3u);
  pool.Reset();
  EXPECT_EQ(ChunkCount(pool), 0u);
  EXPECT_NE(pool.Alloc(1), nullptr);  // usable again; destructor frees it
}

}  // namespace
