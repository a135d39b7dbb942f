// json_array_sort with each allocation of a call failing in turn, as it may
// when the host engine runs out of memory: the call must then throw
// std::bad_alloc (or, where it can do without that memory, give its full
// answer), never crash or answer short, and must leave nothing allocated
// once the host has released the pool.
#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <string>
#include <vector>

#include "failing_allocator.h"
#include "json_array_sort_call.h"

namespace {

using zelvora::base::ByteMemoryPool;
using zelvora::base::StringRef;
using zelvora::base::UDFContext;
using zelvora::tests::FailAllocation;
using zelvora::tests::LiveBlocks;
using zelvora::tests::StopFailing;
using zelvora::udf_test::Call;
using zelvora::udf_test::LoadFunction;

// What one call under the hook gave.
struct Outcome {
  bool out_of_memory = false;
  std::optional<std::string> result;  // nullopt: rejected
  long allocations = 0;               // made in the call
  long leaked = 0;  // blocks still held once the pool was released
};

// count objects {"k":"key<i * 7919 % count>","v":"<i>"}: every key once,
// out of order.
std::string Objects(int count) {
  std::string json = "[";
  for (int i = 0; i < count; ++i) {
    json += (i == 0 ? "" : ",") + std::string(R"({"k":"key)") +
            std::to_string(i * 7919 % count) + R"(","v":")" +
            std::to_string(i) + "\"}";
  }
  return json + "]";
}

struct Case {
  const char* name;
  Call call;
  size_t host_chunk;  // the pool's first chunk, made by the host; 0: none
};

Call Make(std::string json, int32_t n, bool desc = false,
          std::string column = "v") {
  Call c{std::move(json)};
  c.n = n;
  c.desc = desc;
  c.column = std::move(column);
  return c;
}

const char kAbc[] =
    R"([{"k":"b","v":"2"},{"k":"a","v":"1"},{"k":"c","v":"3"}])";

const Case kCases[] = {
    {"Small", Make(kAbc, 10), 0},
    {"SmallIntoHostChunk", Make(kAbc, 10), 4096},
    {"SmallPastHostChunk", Make(kAbc, 10), 1},
    {"HundredsAll", Make(Objects(300), -1, true), 0},
    {"HundredsFirstFive", Make(Objects(300), 5), 0},
    {"ThousandsAll", Make(Objects(3000), -1), 0},
    {"ThousandsFirstHundred", Make(Objects(3000), 100, true), 0},
    {"EqualFieldNames",
     Make(R"([{"k":"b","k":"2"},{"k":"a"}])", 10, false, "k"), 0},
    {"RejectedText", Make(R"({"k":"a","v":"1"})", 10), 0},
    {"CutArray", Make(R"([{"k":"b","v":"2"},{"k":"a","v":"1"},{"k")", 10), 0},
    {"WalkEndsAtFault", Make(R"([{"k":"b","v":"2"} {"k":"a","v":"1"}])", 10),
     0},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Calls the function once on c with the fail_at-th allocation failing (0:
// none) and releases the pool as the host does.
Outcome CallFailing(const Case& c, long fail_at) {
  const auto fn = LoadFunction();
  Outcome o;
  if (fn == nullptr) return o;
  std::vector<char> json(c.call.json.begin(), c.call.json.end());
  std::vector<char> order(c.call.order.begin(), c.call.order.end());
  std::vector<char> column(c.call.column.begin(), c.call.column.end());
  StringRef json_ref(static_cast<uint32_t>(json.size()), json.data());
  StringRef order_ref(static_cast<uint32_t>(order.size()), order.data());
  StringRef column_ref(static_cast<uint32_t>(column.size()), column.data());
  std::string result;
  result.reserve(json.size());  // the result is never longer than the text
  bool accepted = false;
  const long live_before = LiveBlocks();
  {
    ByteMemoryPool pool(c.host_chunk);
    UDFContext ctx{&pool, nullptr};
    StringRef out;  // data_ stays null when the text is rejected
    FailAllocation(fail_at);
    try {
      fn(&ctx, &json_ref, &order_ref, &column_ref, c.call.n, c.call.desc, &out);
    } catch (const std::bad_alloc&) {
      o.out_of_memory = true;
    }
    o.allocations = StopFailing();
    accepted = !o.out_of_memory && out.data_ != nullptr;
    if (accepted) result.assign(out.data_, out.size_);
  }
  o.leaked = LiveBlocks() - live_before;
  if (accepted) o.result = std::move(result);
  return o;
}

class OutOfMemoryTest : public ::testing::TestWithParam<Case> {};

TEST_P(OutOfMemoryTest, EachAllocationFailingInTurn) {
  const Case& c = GetParam();
  CallFailing(c, 0);  // the first call's once-per-process set-up
  const Outcome full = CallFailing(c, 0);
  ASSERT_FALSE(full.out_of_memory);
  ASSERT_GT(full.allocations, 0);
  EXPECT_EQ(full.leaked, 0);
  long thrown = 0;
  for (long k = 1; k <= full.allocations; ++k) {
    const Outcome o = CallFailing(c, k);
    EXPECT_EQ(o.leaked, 0) << "allocation " << k << " failing";
    if (o.out_of_memory) {
      ++thrown;
    } else {
      EXPECT_EQ(o.result, full.result) << "allocation " << k << " failing";
    }
  }
  EXPECT_GT(thrown, 0);
}

INSTANTIATE_TEST_SUITE_P(Documents, OutOfMemoryTest,
                         ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
