// json_array_sort on a text of 300 MB, the size of a very large cell. Kept
// out of the sanitizer and valgrind runs (ctest label "large").
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "support/udf_test.h"

using zelvora::kit::Args;
using zelvora::kit::Call;

namespace {

const size_t kSize = size_t{300} << 20;
const int kPad = 1000;

// Elements {"pad":"...","k":"K","v":"I"} of about 1 KB up to kSize bytes,
// where I counts the elements from 0 and K, eight digits, counts down from
// 99999999.
struct LargeText {
  std::string json = "[";
  int elements = 0;

  LargeText() {
    const std::string pad(kPad, 'p');
    json.reserve(kSize + 2 * kPad);
    char fields[64];
    for (; json.size() < kSize; ++elements) {
      std::snprintf(fields, sizeof fields, R"(","k":"%08d","v":"%d"})",
                    99999999 - elements, elements);
      json += (elements == 0 ? R"({"pad":")" : R"(,{"pad":")") + pad + fields;
    }
    json += "]";
  }
};

const LargeText& Text() {
  static const LargeText* text = new LargeText();
  return *text;
}

std::string Index(int i) { return std::to_string(i); }

TEST(LargeInput, SmallestKeysAreTheLastElements) {
  const LargeText& t = Text();
  Args args{t.json};
  args.n = 3;
  const int last = t.elements - 1;
  EXPECT_EQ(Call(args).result,
            Index(last) + "," + Index(last - 1) + "," + Index(last - 2));
}

TEST(LargeInput, LargestKeysAreTheFirstElements) {
  Args args{Text().json};
  args.n = 3;
  args.desc = true;
  EXPECT_EQ(Call(args).result, std::optional<std::string>("0,1,2"));
}

TEST(LargeInput, CutTextIsRejected) {
  const std::string& json = Text().json;
  EXPECT_EQ(Call(Args{json.substr(0, json.size() - 1)}).result, std::nullopt);
}

}  // namespace
