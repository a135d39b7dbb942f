// IsUtf8 (udf/bindings/values.h), which the engine bindings check a string
// result with before an engine's text type holds it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "udf/bindings/values.h"

namespace {

struct Utf8Case {
  const char* name;
  std::string bytes;
  bool well_formed;
};

const Utf8Case kCases[] = {
    {"empty", "", true},
    {"ascii_over_a_word", "sixteen bytes!!!x", true},
    {"zero_byte", std::string("a\0b", 3), true},
    {"two_bytes", "\xc3\xa9t\xc3\xa9", true},
    {"three_bytes", "\xe2\x82\xac", true},
    {"four_bytes_last_code_point", "\xf4\x8f\xbf\xbf", true},
    {"multibyte_after_a_word", "eight by\xc3\xa9", true},
    {"lone_continuation", "a\x80", false},
    {"overlong_two", "\xc0\xaf", false},
    {"overlong_three", "\xe0\x80\xaf", false},
    {"overlong_four", "\xf0\x80\x80\xaf", false},
    {"surrogate", "\xed\xa0\x80", false},
    {"past_u10ffff", "\xf4\x90\x80\x80", false},
    {"lead_f5", "\xf5\x80\x80\x80", false},
    {"cut_at_end", "eight by\xe2\x82", false},
    {"bad_third_byte", "\xe2\x82x", false},
    {"non_ascii_within_a_word", "abc\xffxyz1", false},
};

// A case by its name: its raw bytes would show a string's unused room.
void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

class Utf8Test : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Test, TellsWellFormedBytes) {
  EXPECT_EQ(zelvora::udf::IsUtf8(GetParam().bytes), GetParam().well_formed);
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf8Test, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Utf8Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
