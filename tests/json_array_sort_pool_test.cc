// What json_array_sort takes from the pool, call after call, through the
// built library.
#include <gtest/gtest.h>

#include <string>

#include "support/case.h"
#include "support/udf_test.h"

namespace {

using zelvora::base::ByteMemoryPool;
using zelvora::kit::Call;
using zelvora::kit::J;
using zelvora::kit::kRejected;
using zelvora::kit::Outcome;

const char kAbc[] =
    R"([{"k":"b","v":"2"},{"k":"a","v":"1"},{"k":"c","v":"3"}])";

// The kit passes each empty argument with a null data_, which stands for
// the empty text and the empty name.
TEST(JsonArraySortNullData, EmptyReferencesWithNullData) {
  const std::string doc = R"([{"":"a","v":"1"}])";
  const Outcome rejected = Call(J("", "v", "v"));
  EXPECT_EQ(rejected.result, kRejected);
  EXPECT_EQ(rejected.chunks, 0u);
  EXPECT_EQ(Call(J(doc, "", "v")).result, "1");
  EXPECT_EQ(Call(J(doc, "v", "")).result, "a");
}

TEST(JsonArraySortPool, CountZeroStillTakesPoolMemory) {
  const Outcome empty = Call(J(kAbc, 0));
  EXPECT_EQ(empty.result, "");  // accepted, and the result lies in the pool
  EXPECT_EQ(empty.chunks, 1u);
}

TEST(JsonArraySortPool, ResultsAccumulateInOnePool) {
  ByteMemoryPool pool(0);
  const Outcome first = Call(J(kAbc), &pool);
  const Outcome second = Call(J(kAbc, 10, true), &pool);
  EXPECT_EQ(first.result, "1,2,3");
  EXPECT_EQ(second.result, "3,2,1");
  EXPECT_EQ(second.data, first.data + 5);  // bump allocation, no gap
  EXPECT_EQ(second.chunks, 1u);

  // A result larger than a default chunk gets a chunk of its own size.
  const std::string big =
      R"([{"k":"a","v":")" + std::string(10000, 'x') + R"("}])";
  const Outcome out = Call(J(big), &pool);
  ASSERT_TRUE(out.result);
  EXPECT_EQ(out.result->size(), 10000u);
  EXPECT_EQ(out.chunks, 2u);
  EXPECT_EQ(pool.chucks()->chuck_size(), 10000u);
  EXPECT_EQ(out.data, pool.chucks()->mem());
}

}  // namespace
