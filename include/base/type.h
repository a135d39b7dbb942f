// Timestamp and Date: the host engine's time values as they cross into a UDF
// library. Each is one field that the host engine reads and writes directly.
//
// Timestamp::ts_ counts microseconds since the Unix epoch, 1970-01-01
// 00:00:00 UTC: one tick is 1 us, one second 1000000 ticks. The value
// constructor clamps every negative count to 0, and +, - and / build their
// results through it, so no arithmetic result is before the epoch. A sum or
// difference past the 64-bit range saturates at INT64_MAX.
//
// Date::date_ holds a day of the proleptic Gregorian calendar as the decimal
// number YYYYMMDD: year * 10000 + month * 100 + day, so 2024-02-29 is
// 20240229. Years run from 1 to 9999. As a signed integer the encoding orders
// dates chronologically, so the comparison operators compare date_ directly.
// The value 0 is no date: the default constructor holds it, and so does the
// three-field constructor for fields that are no real date.
#ifndef ZELVORA_BASE_TYPE_H_
#define ZELVORA_BASE_TYPE_H_

#include <cstddef>
#include <cstdint>

namespace zelvora {
namespace base {

struct Timestamp {
  int64_t ts_;  // microseconds since 1970-01-01 00:00:00 UTC

  Timestamp() : ts_(0) {}
  Timestamp(int64_t ts) : ts_(ts < 0 ? 0 : ts) {}  // NOLINT

  // ts_ + b.ts_ through the value constructor. A sum that leaves the 64-bit
  // range has the sign of ts_: it saturates at INT64_MAX or clamps to 0.
  Timestamp& operator+=(const Timestamp& b) {
    int64_t sum;
    if (__builtin_add_overflow(ts_, b.ts_, &sum)) sum = ts_ < 0 ? 0 : INT64_MAX;
    return *this = Timestamp(sum);
  }

  // ts_ - b.ts_ through the value constructor, so b after this gives 0. Out
  // of range it saturates or clamps as += does.
  Timestamp& operator-=(const Timestamp& b) {
    int64_t diff;
    if (__builtin_sub_overflow(ts_, b.ts_, &diff))
      diff = ts_ < 0 ? 0 : INT64_MAX;
    return *this = Timestamp(diff);
  }
};

static inline const Timestamp operator+(const Timestamp& a,
                                        const Timestamp& b) {
  Timestamp sum = a;
  return sum += b;
}

static inline const Timestamp operator-(const Timestamp& a,
                                        const Timestamp& b) {
  Timestamp diff = a;
  return diff -= b;
}

// a.ts_ / b, truncated toward zero, through the value constructor: a
// negative quotient gives 0. b must not be 0; a quotient past the 64-bit
// range (INT64_MIN / -1) saturates.
static inline const Timestamp operator/(const Timestamp& a, int64_t b) {
  if (a.ts_ == INT64_MIN && b == -1) return Timestamp(INT64_MAX);
  return Timestamp(a.ts_ / b);
}

static inline bool operator>(const Timestamp& a, const Timestamp& b) {
  return a.ts_ > b.ts_;
}
static inline bool operator<(const Timestamp& a, const Timestamp& b) {
  return a.ts_ < b.ts_;
}
static inline bool operator>=(const Timestamp& a, const Timestamp& b) {
  return a.ts_ >= b.ts_;
}
static inline bool operator<=(const Timestamp& a, const Timestamp& b) {
  return a.ts_ <= b.ts_;
}
static inline bool operator!=(const Timestamp& a, const Timestamp& b) {
  return a.ts_ != b.ts_;
}

namespace internal {
// True when the fields name a day of the years 1 to 9999.
static inline bool IsDay(int32_t year, int32_t month, int32_t day) {
  static const int32_t kDays[] = {31, 28, 31, 30, 31, 30,
                                  31, 31, 30, 31, 30, 31};
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
    return false;
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return day <= kDays[month - 1] + (month == 2 && leap);
}
}  // namespace internal

struct Date {
  int32_t date_;  // YYYYMMDD; 0 is no date

  Date() : date_(0) {}
  Date(int32_t date) : date_(date) {}  // NOLINT
  // The day year-month-day, or 0 when that is no real date.
  Date(int32_t year, int32_t month, int32_t day)
      : date_(internal::IsDay(year, month, day)
                  ? year * 10000 + month * 100 + day
                  : 0) {}

  // Splits an encoded day into its fields. For a value that is no real date
  // (a negative one gives a negative year) it returns false and leaves the
  // three outputs as they were.
  static bool Decode(int32_t date, int32_t* year, int32_t* month,
                     int32_t* day) {
    const int32_t y = date / 10000, m = date / 100 % 100, d = date % 100;
    if (!internal::IsDay(y, m, d)) return false;
    *year = y;
    *month = m;
    *day = d;
    return true;
  }
};

static inline bool operator>(const Date& a, const Date& b) {
  return a.date_ > b.date_;
}
static inline bool operator<(const Date& a, const Date& b) {
  return a.date_ < b.date_;
}
static inline bool operator>=(const Date& a, const Date& b) {
  return a.date_ >= b.date_;
}
static inline bool operator<=(const Date& a, const Date& b) {
  return a.date_ <= b.date_;
}
static inline bool operator==(const Date& a, const Date& b) {
  return a.date_ == b.date_;
}
static inline bool operator!=(const Date& a, const Date& b) {
  return a.date_ != b.date_;
}

// The host engine reads these fields directly.
static_assert(sizeof(Timestamp) == 8, "Timestamp layout is shared");
static_assert(offsetof(Timestamp, ts_) == 0, "Timestamp layout is shared");
static_assert(sizeof(Date) == 4, "Date layout is shared");
static_assert(offsetof(Date, date_) == 0, "Date layout is shared");

}  // namespace base
}  // namespace zelvora

#endif  // ZELVORA_BASE_TYPE_H_
