// json_array_sort with each allocation of a call failing in turn, as it may
// when the host engine runs out of memory: the call must then throw
// std::bad_alloc (or, where it can do without that memory, give its full
// answer), never crash or answer short, and must leave nothing allocated
// once the host has released the pool.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "support/case.h"
#include "support/failing_allocator.h"
#include "support/udf_test.h"

namespace {

using zelvora::base::ByteMemoryPool;
using zelvora::base::StringRef;
using zelvora::base::UDFContext;
using zelvora::kit::Args;
using zelvora::kit::CallOnce;
using zelvora::kit::FailAllocation;
using zelvora::kit::J;
using zelvora::kit::LiveBlocks;
using zelvora::kit::LoadedFunction;
using zelvora::kit::Outcome;
using zelvora::kit::Shuffled;
using zelvora::kit::StopFailing;

struct Case {
  const char* name;
  Args args;
  size_t host_chunk;  // the pool's first chunk, made by the host; 0: none
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

Args WithColumn(Args args, std::string column) {
  args.column = std::move(column);
  return args;
}

const char kAbc[] =
    R"([{"k":"b","v":"2"},{"k":"a","v":"1"},{"k":"c","v":"3"}])";

const Case kCases[] = {
    {"Small", J(kAbc), 0},
    {"SmallIntoHostChunk", J(kAbc), 4096},
    {"SmallPastHostChunk", J(kAbc), 1},
    {"HundredsAll", J(Shuffled(300), -1, true), 0},
    {"HundredsFirstFive", J(Shuffled(300), 5), 0},
    {"ThousandsAll", J(Shuffled(3000), -1), 0},
    {"ThousandsFirstHundred", J(Shuffled(3000), 100, true), 0},
    {"EqualFieldNames", WithColumn(J(R"([{"k":"b","k":"2"},{"k":"a"}])"), "k"),
     0},
    {"RejectedText", J(R"({"k":"a","v":"1"})"), 0},
    {"CutArray", J(R"([{"k":"b","v":"2"},{"k":"a","v":"1"},{"k")"), 0},
    {"WalkEndsAtFault", J(R"([{"k":"b","v":"2"} {"k":"a","v":"1"}])"), 0},
};

// The allocation that the next call fails (0: none), and the number of
// allocations that it made.
long g_fail_at = 0;
long g_made = 0;

// The loaded function with the failing allocator armed around it alone, so
// that the allocations of the call and of nothing else are counted.
void ArmedCall(UDFContext* ctx, StringRef* json_array, StringRef* order,
               StringRef* column, int32_t n, bool desc, StringRef* out) {
  const JsonArraySortFn fn = LoadedFunction();
  struct Disarm {
    ~Disarm() { g_made = StopFailing(); }
  };
  FailAllocation(g_fail_at);
  const Disarm disarm;
  fn(ctx, json_array, order, column, n, desc, out);
}

// What one call with its fail_at-th allocation failing did.
struct Failed {
  bool out_of_memory = false;
  bool as_wanted = false;  // gave the outcome of a call with memory enough
  long made = 0;           // allocations made in the call
  long leaked = 0;         // blocks still held once the pool was released
};

Failed CallFailing(const Case& c, long fail_at, const Outcome& want) {
  Failed f;
  const long live_before = LiveBlocks();
  {
    ByteMemoryPool pool(c.host_chunk);
    g_fail_at = fail_at;
    try {
      f.as_wanted = CallOnce(ArmedCall, c.args, &pool) == want;
    } catch (const std::bad_alloc&) {
      f.out_of_memory = true;
    }
    f.made = g_made;
  }
  f.leaked = LiveBlocks() - live_before;
  return f;
}

class OutOfMemoryTest : public ::testing::TestWithParam<Case> {};

TEST_P(OutOfMemoryTest, EachAllocationFailingInTurn) {
  const Case& c = GetParam();
  ByteMemoryPool pool(c.host_chunk);
  const Outcome want = CallOnce(LoadedFunction(), c.args, &pool);
  ASSERT_EQ(want.broken, "");
  const Failed enough = CallFailing(c, 0, want);
  ASSERT_TRUE(enough.as_wanted);
  ASSERT_GT(enough.made, 0);
  EXPECT_EQ(enough.leaked, 0);
  long thrown = 0;
  for (long k = 1; k <= enough.made; ++k) {
    const Failed f = CallFailing(c, k, want);
    EXPECT_EQ(f.leaked, 0) << "allocation " << k << " failing";
    EXPECT_TRUE(f.out_of_memory || f.as_wanted)
        << "allocation " << k << " failing: neither std::bad_alloc nor the "
        << "full answer";
    thrown += f.out_of_memory;
  }
  EXPECT_GT(thrown, 0);
}

INSTANTIATE_TEST_SUITE_P(Documents, OutOfMemoryTest,
                         ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
