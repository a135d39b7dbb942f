/*
 * Checks the clamping, arithmetic and ordering of Timestamp and the ordering and calendar encoding
 * of Date. Most checks are tables of cases fed to parameterised GoogleTest fixtures, with the
 * wanted result written beside the inputs. Dates are made from three fields or from one integer
 * and read back with Date::Decode. The last test needs no table: it takes its days from the C
 * library's calendar and also probes the integers between them.
 */
#include "base/type.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

using zelvora::base::Date;
using zelvora::base::Timestamp;

namespace {

// A Timestamp holding exactly ts, negative or not.
Timestamp Raw(int64_t ts) {
  Timestamp t;
  // Set directly: Timestamp(ts) would turn a negative ts into 0, and operands such as INT64_MIN
  // could not be made.
  t.ts_ = ts;
  return t;
}

TEST(TimestampTest, DefaultIsTheEpoch) { EXPECT_EQ(Timestamp().ts_, 0); }

struct ClampCase {
  int64_t ts, want;
};

class ClampTest : public ::testing::TestWithParam<ClampCase> {};

TEST_P(ClampTest, ValueConstructorClampsNegativeToZero) {
  EXPECT_EQ(Timestamp(GetParam().ts).ts_, GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Values, ClampTest,
                         ::testing::Values(ClampCase{-1, 0},
                                           ClampCase{INT64_MIN, 0},
                                           ClampCase{0, 0}, ClampCase{1, 1},
                                           ClampCase{INT64_MAX, INT64_MAX}));

struct ArithCase {
  char op;  // '+', '-' or '/'
  int64_t a, b, want;
};

// gtest would print a case's raw bytes, padding included, which valgrind
// reports as reads of uninitialised memory.
void PrintTo(const ArithCase& c, std::ostream* os) {
  *os << c.a << ' ' << c.op << ' ' << c.b << " = " << c.want;
}

class ArithTest : public ::testing::TestWithParam<ArithCase> {};

// In the cases below, want is the exact mathematical result held within 0 and INT64_MAX: 5 + -10
// gives 0, and INT64_MAX + 1 stays at INT64_MAX instead of wrapping.
TEST_P(ArithTest, ResultGoesThroughTheValueConstructor) {
  const ArithCase& c = GetParam();
  const Timestamp a = Raw(c.a), b = Raw(c.b);
  // The compound operators change x, so a stays as the case gave it.
  Timestamp x = a;
  switch (c.op) {
    case '+':
      EXPECT_EQ((a + b).ts_, c.want);
      // Comparing addresses shows that += returns x itself and not a copy.
      EXPECT_EQ(&(x += b), &x);
      EXPECT_EQ(x.ts_, c.want);
      break;
    case '-':
      EXPECT_EQ((a - b).ts_, c.want);
      EXPECT_EQ(&(x -= b), &x);
      EXPECT_EQ(x.ts_, c.want);
      break;
    default:
      // The divisor is the plain integer c.b, not the Timestamp b, and no case has it zero.
      EXPECT_EQ((a / c.b).ts_, c.want);
  }
}

// The edge cases are those where plain int64_t arithmetic would overflow. INT64_MIN / -1 is 2^63,
// one more than INT64_MAX, so the wanted result is INT64_MAX.
INSTANTIATE_TEST_SUITE_P(
    Ops, ArithTest,
    ::testing::Values(
        ArithCase{'+', 3, 4, 7}, ArithCase{'+', 0, 0, 0},
        ArithCase{'+', 5, -10, 0},  // a negative sum clamps
        ArithCase{'+', INT64_MAX, 1, INT64_MAX},
        ArithCase{'+', INT64_MIN, -1, 0}, ArithCase{'-', 10, 5, 5},
        ArithCase{'-', 5, 10, 0}, ArithCase{'-', 7, 7, 0},
        ArithCase{'-', INT64_MAX, -1, INT64_MAX},
        ArithCase{'-', INT64_MIN, 1, 0}, ArithCase{'/', 7, 2, 3},
        ArithCase{'/', 7, -2, 0},  // -3 clamps
        ArithCase{'/', 7, 7, 1}, ArithCase{'/', 6, 7, 0},
        ArithCase{'/', -7, -2, 3},  // truncation toward zero, not down
        ArithCase{'/', -7, 2, 0}, ArithCase{'/', INT64_MAX, 1, INT64_MAX},
        ArithCase{'/', INT64_MIN, -1, INT64_MAX}));

// Checks the relations that Timestamp and Date share against the sign of
// a - b.
template <typename T>
void ExpectOrder(const T& a, const T& b, int sign) {
  // For 5 and 5 the sign is 0, so only >= and <= hold. Equality is not tested here; DateOrderTest
  // checks == by itself.
  EXPECT_EQ(a > b, sign > 0);
  EXPECT_EQ(a < b, sign < 0);
  EXPECT_EQ(a >= b, sign >= 0);
  EXPECT_EQ(a <= b, sign <= 0);
  EXPECT_EQ(a != b, sign != 0);
}

struct OrderCase {
  int64_t a, b;
  // Negative when a comes before b, 0 when they are equal, positive when a comes after b.
  int sign;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// OrderCase.
void PrintTo(const OrderCase& c, std::ostream* os) {
  *os << c.a << " vs " << c.b;
}

class TimestampOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(TimestampOrderTest, ComparesTicksAsSigned) {
  const OrderCase& c = GetParam();
  ExpectOrder(Raw(c.a), Raw(c.b), c.sign);
}

// An unsigned comparison would put -1 above 0. One done by subtraction would fail on the last
// pair, where INT64_MIN - INT64_MAX wraps to 1 and looks positive.
INSTANTIATE_TEST_SUITE_P(
    Values, TimestampOrderTest,
    ::testing::Values(OrderCase{1, 2, -1}, OrderCase{2, 1, 1},
                      OrderCase{5, 5, 0}, OrderCase{-1, 0, -1},
                      OrderCase{INT64_MIN, INT64_MAX, -1}));

class DateOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(DateOrderTest, ComparesDateAsSigned) {
  const OrderCase& c = GetParam();
  // OrderCase is shared with the Timestamp test and holds 64 bits; the values listed for dates fit
  // in 32, so the casts lose nothing. The integer constructor has to keep -1 as it is, or -1 and 0
  // would compare equal.
  const Date a(static_cast<int32_t>(c.a)), b(static_cast<int32_t>(c.b));
  ExpectOrder(a, b, c.sign);
  EXPECT_EQ(a == b, c.sign == 0);
}

INSTANTIATE_TEST_SUITE_P(Values, DateOrderTest,
                         ::testing::Values(OrderCase{-1, 0, -1},
                                           OrderCase{0, -1, 1},
                                           OrderCase{INT32_MIN, INT32_MAX, -1},
                                           OrderCase{20240229, 20240301, -1},
                                           OrderCase{20231231, 20240101, -1},
                                           OrderCase{20240229, 20240229, 0}));

struct Fields {
  int32_t year, month, day;
};

struct DayCase {
  Fields f;
  int32_t date;
};

class DayTest : public ::testing::TestWithParam<DayCase> {};

// The encoding is year * 10000 + month * 100 + day: 2024, 2, 29 gives 20240000 + 200 + 29 =
// 20240229, and year 1 gives 10101, with no leading zeros.
TEST_P(DayTest, EncodesAsYearMonthDayDigits) {
  const DayCase& c = GetParam();
  EXPECT_EQ(Date(c.f.year, c.f.month, c.f.day).date_, c.date);
  Fields got{};
  ASSERT_TRUE(Date::Decode(c.date, &got.year, &got.month, &got.day));
  EXPECT_EQ(got.year, c.f.year);
  EXPECT_EQ(got.month, c.f.month);
  EXPECT_EQ(got.day, c.f.day);
}

INSTANTIATE_TEST_SUITE_P(
    Days, DayTest,
    ::testing::Values(DayCase{{1970, 1, 1}, 19700101},
                      DayCase{{2024, 2, 29}, 20240229},  // every 4th year
                      DayCase{{2000, 2, 29}, 20000229},  // every 400th year
                      DayCase{{2400, 2, 29}, 24000229},
                      DayCase{{2023, 4, 30}, 20230430},
                      DayCase{{1, 1, 1}, 10101},
                      DayCase{{9999, 12, 31}, 99991231}));

TEST(DateTest, DefaultIsNoDate) { EXPECT_EQ(Date().date_, 0); }

class NoDayFieldsTest : public ::testing::TestWithParam<Fields> {};

// Fields that name no day give 0, the value of a default Date. Each field needs its own range
// check: 2023, 0, 1101 adds up to 20231101, which looks like a real day.
TEST_P(NoDayFieldsTest, ConstructorStoresNoDate) {
  const Fields& f = GetParam();
  EXPECT_EQ(Date(f.year, f.month, f.day).date_, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, NoDayFieldsTest,
    ::testing::Values(Fields{2023, 13, 1}, Fields{2023, 0, 1},
                      Fields{2023, 4, 31}, Fields{2023, 1, 0},
                      Fields{2023, 2, 29},  // not a leap year
                      Fields{1900, 2, 29},  // a century is not
                      Fields{2100, 2, 29}, Fields{-2024, 1, 1},
                      Fields{2024, -1, 1}, Fields{2024, 1, -1}, Fields{0, 1, 1},
                      Fields{10000, 1, 1},
                      Fields{2023, 0, 1101},  // would alias 2023-11-01
                      Fields{INT32_MAX, INT32_MAX, INT32_MAX},
                      Fields{INT32_MIN, INT32_MIN, INT32_MIN}));

class DecodeRejectTest : public ::testing::TestWithParam<int32_t> {};

TEST_P(DecodeRejectTest, ReturnsFalseAndLeavesOutputs) {
  // Three different negative marks, which no valid day has, so that a write to an output before
  // the rejection shows.
  Fields got{-7, -8, -9};
  EXPECT_FALSE(Date::Decode(GetParam(), &got.year, &got.month, &got.day));
  EXPECT_EQ(got.year, -7);
  EXPECT_EQ(got.month, -8);
  EXPECT_EQ(got.day, -9);
}

INSTANTIATE_TEST_SUITE_P(Values, DecodeRejectTest,
                         ::testing::Values(20231301,  // month 13
                                           20230431,  // April has 30 days
                                           20230229,  // not a leap year
                                           19000229,  // a century is not
                                           20230132, 20230100, 20230001,
                                           101,        // year 0
                                           100000101,  // year 10000
                                           0, -1, -20240101, INT32_MIN,
                                           INT32_MAX));

// Every day from 1899 to 2401, taken from the C library's UTC calendar,
// encodes to a value that decodes back to its fields, is greater than the
// day before it, and every value between two successive days decodes to
// nothing.
TEST(DateTest, EveryDayRoundTripsInOrder) {
  // Zeroed fields mean midnight, and tm_mon counts from 0, so first is 1 January and last, with
  // month 11, is 31 December.
  std::tm first{}, last{};
  first.tm_year = 1899 - 1900;
  first.tm_mday = 1;
  last.tm_year = 2401 - 1900;
  last.tm_mon = 11;
  last.tm_mday = 31;
  const int64_t kDay = 86400;
  // Both times are midnight UTC, whole multiples of kDay, so the division is exact also for the
  // negative times before 1970.
  const int64_t from = timegm(&first) / kDay, to = timegm(&last) / kDay;
  // The day before the first one, so the gap ahead of 1 January 1899 is probed as well.
  int32_t prev = 18981231, leap_days = 0;
  for (int64_t n = from; n <= to; ++n) {
    const std::time_t t = static_cast<std::time_t>(n * kDay);
    std::tm tm{};
    ASSERT_NE(gmtime_r(&t, &tm), nullptr);
    const Fields f{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
    const Date d(f.year, f.month, f.day);
    // ASSERT ends the test at the first bad day; EXPECT could report some 180,000 of them.
    ASSERT_GT(d.date_, prev) << f.year << "-" << f.month << "-" << f.day;
    Fields got{};
    // From 20240131 to 20240201 this tries the 69 values 20240132 to 20240200.
    for (int32_t v = prev + 1; v < d.date_; ++v)
      ASSERT_FALSE(Date::Decode(v, &got.year, &got.month, &got.day)) << v;
    ASSERT_TRUE(Date::Decode(d.date_, &got.year, &got.month, &got.day));
    ASSERT_EQ(got.year, f.year);
    ASSERT_EQ(got.month, f.month);
    ASSERT_EQ(got.day, f.day);
    // The comparison adds 1 on a 29 February. From 1900 to 2400 there are 126 multiples of four,
    // less four plain centuries, which makes 122.
    leap_days += f.month == 2 && f.day == 29;
    prev = d.date_;
  }
  // Shows that the loop reached the last day and did not stop short.
  EXPECT_EQ(prev, 24011231);
  // 1900, 2100, 2200 and 2300 have no 29 February; 2000 and 2400 do.
  EXPECT_EQ(leap_days, (2400 - 1900) / 4 + 1 - 4);
}

}  // namespace
