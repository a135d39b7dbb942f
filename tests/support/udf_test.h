// The kit's side for GoogleTest programs that call json_array_sort through
// the built library, loaded as a host loads it. The build defines
// UDF_LIBRARY, the library's path.
#ifndef ZELVORA_TESTS_SUPPORT_UDF_TEST_H_
#define ZELVORA_TESTS_SUPPORT_UDF_TEST_H_

#include <gtest/gtest.h>

#include <string>

#include "json_array_sort.h"
#include "support/call.h"
#include "udf_host.h"

namespace zelvora {
namespace kit {

// json_array_sort of the library at UDF_LIBRARY, loaded on first use and
// never unloaded; null, with a test failure, when it does not load.
inline JsonArraySortFn LoadedFunction() {
  static host::UdfLibrary* const lib = new host::UdfLibrary();
  static std::string error;
  static void* const sym = lib->Open(UDF_LIBRARY, &error)
                               ? lib->Resolve("json_array_sort", &error)
                               : nullptr;
  if (sym == nullptr) ADD_FAILURE() << UDF_LIBRARY << ": " << error;
  return reinterpret_cast<JsonArraySortFn>(sym);
}

// CallOnce of the loaded function; a test failure when the call breaks the
// contract of out and the pool.
inline Outcome Call(const Args& args, base::ByteMemoryPool* pool = nullptr) {
  const JsonArraySortFn fn = LoadedFunction();
  if (fn == nullptr) return Outcome{std::nullopt, nullptr, 0, 0, "no library"};
  const Outcome outcome = CallOnce(fn, args, pool);
  EXPECT_EQ(outcome.broken, "") << args;
  return outcome;
}

// Expects the call to give want.
inline void ExpectResult(const Args& args, const Result& want) {
  const Result got = Call(args).result;
  if (!want) {
    EXPECT_FALSE(got) << "accepted, gave '" << *got << "'";
  } else {
    ASSERT_TRUE(got) << "rejected";
    EXPECT_EQ(*got, *want);
  }
}

}  // namespace kit
}  // namespace zelvora

#endif  // ZELVORA_TESTS_SUPPORT_UDF_TEST_H_
