// json_array_sort from many threads at once, each with its own context and
// pool, as a host engine runs it. Every call must give the result that a
// lone call gives; the ThreadSanitizer build checks that no memory is shared.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/case.h"
#include "support/udf_test.h"

using zelvora::base::ByteMemoryPool;
using zelvora::kit::Args;
using zelvora::kit::Call;
using zelvora::kit::Result;
using zelvora::kit::Shuffled;

namespace {

const int kThreads = 16;
const int kRounds = 10;

// Texts that take each path: sorting, long values that need chunks of their
// own, equal field names, a fault that ends the walk, and rejection.
std::vector<Args> Calls() {
  const std::string many = Shuffled(500);
  Args first100{many};
  first100.n = 100;
  Args last_all{many};
  last_all.n = -1;
  last_all.desc = true;
  const std::string big(20000, 'x');
  Args same{R"([{"k":"b","k":")" + big + R"("},{"k":"a"}])"};
  same.column = "k";
  return {
      first100,
      last_all,
      Args{R"([{"k":"a","v":")" + big + R"("},{"k":"b","v":")" + big +
           R"("}])"},
      same,
      Args{R"([{"k":"b","v":"2"} {"k":"a","v":"1"}])"},
      Args{R"({"k":"a","v":"1"})"},
  };
}

TEST(Threads, ManyCallsAtOnceGiveTheLoneResults) {
  const std::vector<Args> calls = Calls();
  std::vector<Result> want;
  for (const Args& args : calls) want.push_back(Call(args).result);

  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ByteMemoryPool pool(0);  // this thread's own, kept across its calls
      while (!go.load()) std::this_thread::yield();
      for (int r = 0; r < kRounds; ++r) {
        for (size_t i = 0; i < calls.size(); ++i) {
          // Each thread walks the texts from its own start.
          const size_t at = (i + t) % calls.size();
          EXPECT_EQ(Call(calls[at], &pool).result, want[at])
              << "thread " << t << ", round " << r << ", text " << at;
        }
        if (r % 5 == 4) pool.Reset();
      }
    });
  }
  go = true;
  for (std::thread& th : threads) th.join();
}

}  // namespace
