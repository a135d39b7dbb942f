// The engine bindings' shared pieces: a UDF's signature read from its type,
// the call with the values read for it, and the text and day counts of
// dates and timestamps that every engine reads and writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "udf/bindings/arguments.h"
#include "udf/bindings/signature.h"
#include "udf/bindings/values.h"

using zelvora::base::Date;
using zelvora::base::StringRef;
using zelvora::base::Timestamp;
using zelvora::base::UDFContext;
using zelvora::udf::SignatureLine;

namespace {

// These bodies stay empty because only their types are used: SignatureLine reads the parameters
// between the leading context and the trailing result pointer as the arguments.
void Strings(UDFContext*, StringRef*, const StringRef*, StringRef*) {}
void Numbers(UDFContext*, int32_t, int64_t, double, bool, int64_t*) {}
void Times(UDFContext*, Date, Timestamp, Timestamp*) {}
void NoArguments(UDFContext*, double*) {}
// A float argument and a char* result are types without a name in the signature line, so each
// shows as "?" while the argument between them keeps its own name.
void Unsupported(UDFContext*, float, const StringRef*, char*) {}
// Since C++17 noexcept is part of a function's type, so this pointer type differs from the plain
// one and has to be taken apart as well.
void Nothrow(UDFContext*, bool, bool*) noexcept {}

template <typename Line>
std::string Text(const Line& line) {
  // Takes the whole array by its size, not up to a terminator, so a stray byte or a wrong length
  // in the line fails the comparison too.
  return std::string(line.data, sizeof line.data);
}

TEST(SignatureTest, LineNamesTheResultThenEachArgument) {
  // The result type, last in the parameter list, moves to the front: name, result, then the
  // arguments in order, split by tabs and ended by a newline.
  EXPECT_EQ(Text(SignatureLine<decltype(&Strings)>("s")),
            "s\tstring\tstring\tconst-string\n");
  EXPECT_EQ(Text(SignatureLine<decltype(&Numbers)>("numbers")),
            "numbers\tint64\tint32\tint64\tdouble\tbool\n");
  EXPECT_EQ(Text(SignatureLine<decltype(&Times)>("t")),
            "t\ttimestamp\tdate\ttimestamp\n");
  EXPECT_EQ(Text(SignatureLine<decltype(&NoArguments)>("pi")), "pi\tdouble\n");
  EXPECT_EQ(Text(SignatureLine<decltype(&Unsupported)>("u")),
            "u\t?\t?\tconst-string\n");
  EXPECT_EQ(Text(SignatureLine<decltype(&Nothrow)>("n")), "n\tbool\tbool\n");
}

// Records what it was called with.
struct Seen {
  // An owned copy, so the check after the call doesn't depend on the argument's memory.
  std::string text;
  int32_t count;
  Date day;
};

void Record(UDFContext* ctx, const StringRef* text, int32_t count, Date day,
            StringRef* out) {
  // The context's pointer is the only way to the test's record, since a plain function can't
  // capture it.
  auto* seen = static_cast<Seen*>(ctx->ptr);
  *seen = {text->ToString(), count, day};
  *out = StringRef("done");
}

TEST(SignatureTest, CallPassesTheValuesInOrderAndTheResultLast) {
  Seen seen{};
  UDFContext ctx{nullptr, &seen};
  // Holds just the three middle parameters; the context and the result are handed to Call
  // separately.
  zelvora::udf::Values<decltype(&Record)> values{StringRef("abc"), -7,
                                                 Date(20240229)};
  StringRef out;
  zelvora::udf::Call<&Record>(&ctx, values, &out);
  EXPECT_EQ(seen.text, "abc");
  EXPECT_EQ(seen.count, -7);
  EXPECT_EQ(seen.day.date_, 20240229);
  EXPECT_EQ(out.ToString(), "done");
}

TEST(SignatureTest, DefaultsFillTheArgumentsThatACallLeavesOut) {
  using F = decltype(&Record);
  // Indexed by argument position, with null where an argument has no default.
  const char* const texts[] = {nullptr, "-1", "2024-02-29"};
  zelvora::udf::Values<F> values{StringRef("abc"), 5, Date()};
  // With two arguments given, only position 2 is filled, so the 5 stays. Starting at 1 below
  // replaces it with -1.
  ASSERT_TRUE(zelvora::udf::ReadDefaults<F>(values, 2, texts));
  EXPECT_EQ(std::get<1>(values), 5);
  EXPECT_EQ(std::get<2>(values).date_, 20240229);
  ASSERT_TRUE(zelvora::udf::ReadDefaults<F>(values, 1, texts));
  EXPECT_EQ(std::get<1>(values), -1);
  // The first argument has no default; a default that is no date fails.
  EXPECT_FALSE(zelvora::udf::ReadDefaults<F>(values, 0, texts));
  const char* const bad[] = {nullptr, "-1", "2024-02-30"};
  EXPECT_FALSE(zelvora::udf::ReadDefaults<F>(values, 1, bad));
}

struct DateCase {
  const char* text;
  // Dates are the decimal digits yyyymmdd, as in 2024 * 10000 + 2 * 100 + 29 = 20240229, so 0
  // can't be a real day.
  int32_t date;  // 0: refused
};

TEST(ValuesTest, DatesReadOnlyAsRealDaysInYearsOneTo9999) {
  // The refused rows cover days missing from the calendar, year 0, and wrong shape. "+024-01-01"
  // has the right length, so only a check that each place holds a digit refuses it.
  const DateCase cases[] = {
      {"2024-02-29", 20240229},
      {"0001-01-01", 10101},
      {"9999-12-31", 99991231},
      {"1970-01-01", 19700101},
      {"2023-02-29", 0},
      {"0000-12-31", 0},
      {"2024-13-01", 0},
      {"2024-1-01", 0},
      {"2024-01-01 ", 0},
      {"2024/01/01", 0},
      {"", 0},
      {"+024-01-01", 0},
  };
  for (const DateCase& c : cases) {
    Date date;
    EXPECT_EQ(zelvora::udf::ParseDate(c.text, &date), c.date != 0) << c.text;
    if (c.date == 0) continue;
    EXPECT_EQ(date.date_, c.date) << c.text;
    // The buffer is read back by the returned length, not by a terminator.
    char text[zelvora::udf::kDateText];
    EXPECT_EQ(std::string_view(text, zelvora::udf::FormatDate(date, text)),
              c.text);
  }
  char text[zelvora::udf::kDateText];
  // A length of 0 means nothing was written, for the default date as for a day that doesn't exist.
  EXPECT_EQ(zelvora::udf::FormatDate(Date(), text), 0u);
  EXPECT_EQ(zelvora::udf::FormatDate(Date(20230229), text), 0u);
}

TEST(ValuesTest, DaysCountFrom1970BothWays) {
  EXPECT_EQ(zelvora::udf::DaysFromCivil(1970, 1, 1), 0);
  // 30 years of 365 days plus the 7 leap days from 1972 to 1996.
  EXPECT_EQ(zelvora::udf::DaysFromCivil(2000, 1, 1), 10957);
  EXPECT_EQ(zelvora::udf::DaysFromCivil(1969, 12, 31), -1);
  // The outer two are 0001-01-01 and 9999-12-31, the ends of the range; 19782 is the leap day
  // 2024-02-29.
  for (int64_t days : {int64_t{-719162}, int64_t{-1}, int64_t{0},
                       int64_t{19782}, int64_t{2932896}}) {
    Date date;
    ASSERT_TRUE(zelvora::udf::DateFromDays(days, &date)) << days;
    int64_t back = 0;
    ASSERT_TRUE(zelvora::udf::DaysOf(date, &back));
    EXPECT_EQ(back, days);
  }
  Date date;
  EXPECT_FALSE(zelvora::udf::DateFromDays(-719163, &date));  // 0000-12-31
  EXPECT_FALSE(zelvora::udf::DateFromDays(2932897, &date));  // 10000-01-01
}

struct TimestampCase {
  const char* text;
  bool read;
  // Microseconds since 1970-01-01 00:00:00: 2024-02-29 12:34:56 is (19782 * 86400 + 45296) *
  // 1000000.
  int64_t ts;
  const char* written;  // as FormatTimestamp writes it back
};

TEST(ValuesTest, TimestampsReadAsSqliteWritesThemFrom1970To9999) {
  // Missing seconds or a missing time read as zero, and fraction digits past the sixth are cut,
  // not rounded: .1234567 becomes 123456 microseconds. Unlike dates, timestamps before 1970 are
  // refused.
  const TimestampCase cases[] = {
      {"1970-01-01", true, 0, "1970-01-01 00:00:00"},
      {"2024-02-29 12:34:56", true, 1709210096000000, "2024-02-29 12:34:56"},
      {"2024-02-29T12:34", true, 1709210040000000, "2024-02-29 12:34:00"},
      {"2024-02-29 12:34:56.5", true, 1709210096500000,
       "2024-02-29 12:34:56.5"},
      {"2024-02-29 12:34:56.1234567", true, 1709210096123456,
       "2024-02-29 12:34:56.123456"},
      {"9999-12-31 23:59:59.999999", true, 253402300799999999,
       "9999-12-31 23:59:59.999999"},
      {"1969-12-31 23:59:59", false, 0, nullptr},
      {"2024-01-01 24:00:00", false, 0, nullptr},
      {"2024-01-01 12:60", false, 0, nullptr},
      {"2024-01-01 12", false, 0, nullptr},
      {"2024-01-01 12:00:00.", false, 0, nullptr},
      {"2024-01-01 12:00:00Z", false, 0, nullptr},
      {"2024-01-01 12:00:00.1234567890", false, 0, nullptr},
  };
  for (const TimestampCase& c : cases) {
    Timestamp ts;
    EXPECT_EQ(zelvora::udf::ParseTimestamp(c.text, &ts), c.read) << c.text;
    // Refused rows hold a null written text, which must not reach the comparison below.
    if (!c.read) continue;
    EXPECT_EQ(ts.ts_, c.ts) << c.text;
    char text[zelvora::udf::kTimestampText];
    EXPECT_EQ(std::string_view(text, zelvora::udf::FormatTimestamp(ts, text)),
              c.written);
  }
  char text[zelvora::udf::kTimestampText];
  // The end is exclusive: this value itself already formats to nothing.
  EXPECT_EQ(zelvora::udf::FormatTimestamp(
                Timestamp(zelvora::udf::kTimestampEnd), text),
            0u);
}

}  // namespace
