// Calls json_array_sort through the built shared library, as a host does,
// and checks the result and pool contract of each call.
//
// UDF_LIBRARY, the path of the library, is defined by the build.
#ifndef ZELVORA_TESTS_JSON_ARRAY_SORT_CALL_H_
#define ZELVORA_TESTS_JSON_ARRAY_SORT_CALL_H_

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "json_array_sort.h"
#include "support/pool_view.h"
#include "udf_host.h"

namespace zelvora {
namespace udf_test {

inline JsonArraySortFn LoadFunction() {
  static host::UdfLibrary* lib = new host::UdfLibrary();
  std::string error;
  static void* sym = lib->Open(UDF_LIBRARY, &error)
                         ? lib->Resolve("json_array_sort", &error)
                         : nullptr;
  if (sym == nullptr) ADD_FAILURE() << UDF_LIBRARY << ": " << error;
  return reinterpret_cast<JsonArraySortFn>(sym);
}

inline const char kSentinel[] = "untouched";

// One call, with a fresh pool or the caller's. The result is nullopt when
// the input was rejected: data_ left as the caller set it and the pool
// untouched.
struct Call {
  std::string json;
  std::string order = "k";
  std::string column = "v";
  int32_t n = 10;
  bool desc = false;

  std::optional<std::string> Run(base::ByteMemoryPool* pool = nullptr) const {
    JsonArraySortFn fn = LoadFunction();
    if (fn == nullptr) return std::nullopt;
    base::ByteMemoryPool fresh(0);
    if (pool == nullptr) pool = &fresh;
    const base::MemoryChunk* head = pool->chucks();
    const size_t used = kit::HeadAllocated(*pool);
    base::UDFContext ctx{pool, nullptr};
    // The inputs live in buffers of exactly their size.
    std::vector<char> j(json.begin(), json.end()),
        o(order.begin(), order.end()), c(column.begin(), column.end());
    base::StringRef json_ref(static_cast<uint32_t>(j.size()), j.data());
    base::StringRef order_ref(static_cast<uint32_t>(o.size()), o.data());
    base::StringRef column_ref(static_cast<uint32_t>(c.size()), c.data());
    base::StringRef out(3, kSentinel);
    fn(&ctx, &json_ref, &order_ref, &column_ref, n, desc, &out);
    if (out.data_ == kSentinel) {
      EXPECT_EQ(out.size_, 0u);
      EXPECT_EQ(pool->chucks(), head) << "rejected input took a chunk";
      EXPECT_EQ(kit::HeadAllocated(*pool), used)
          << "rejected input took pool memory";
      return std::nullopt;
    }
    EXPECT_TRUE(kit::InPool(*pool, out.data_, out.size_))
        << "result outside pool";
    return std::string(out.data_, out.size_);
  }
};

// Runs call and checks that it gives want (nullopt: rejected).
inline void ExpectResult(const Call& call,
                         const std::optional<std::string>& want) {
  const std::optional<std::string> got = call.Run();
  if (!want) {
    EXPECT_FALSE(got) << "accepted, gave '" << *got << "'";
  } else {
    ASSERT_TRUE(got) << "rejected";
    EXPECT_EQ(*got, *want);
  }
}

}  // namespace udf_test
}  // namespace zelvora

#endif  // ZELVORA_TESTS_JSON_ARRAY_SORT_CALL_H_
