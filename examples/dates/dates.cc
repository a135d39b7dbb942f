// UDFs of dates and timestamps (UTC):
//
//   days_between(a, b) -> the days from date a to date b
//   date_of(t)         -> the day of timestamp t
//   add_days(d, n)     -> the date n days after d
//   at_noon(d)         -> the timestamp of 12:00 on day d
#include <cstdint>

#include "base/type.h"
#include "udf/bindings/values.h"
#include "udf/zelvora_udf.h"

using zelvora::base::Date;
using zelvora::base::Timestamp;
using zelvora::base::UDFContext;
using zelvora::udf::DateFromDays;
using zelvora::udf::DaysOf;
using zelvora::udf::kMicrosPerDay;

#define UDF extern "C" __attribute__((visibility("default")))

UDF void days_between(UDFContext*, Date a, Date b, int32_t* out) {
  int64_t from = 0, to = 0;
  DaysOf(a, &from);
  DaysOf(b, &to);
  *out = static_cast<int32_t>(to - from);
}

UDF void date_of(UDFContext*, Timestamp t, Date* out) {
  DateFromDays(t.ts_ / kMicrosPerDay, out);
}

// A day past the years 1 to 9999 is no date (Date 0), which every engine
// reports as an error of the call.
UDF void add_days(UDFContext*, Date d, int32_t n, Date* out) {
  int64_t days = 0;
  DaysOf(d, &days);
  if (!DateFromDays(days + n, out)) *out = Date();
}

// A day before 1970 has no Timestamp: the result is then one past 9999,
// which every engine reports as an error of the call.
UDF void at_noon(UDFContext*, Date d, Timestamp* out) {
  int64_t days = 0;
  DaysOf(d, &days);
  *out = days < 0 ? Timestamp(INT64_MAX)
                  : Timestamp(days * kMicrosPerDay + kMicrosPerDay / 2);
}
