// Text and day counts of the SDK's Date and Timestamp, shared by the engine
// bindings and the reference host, so that every engine reads and writes a
// time value the same way.
//
//   date       YYYY-MM-DD, years 1 to 9999
//   timestamp  YYYY-MM-DD, then optionally ' ' or 'T' and HH:MM, :SS and a
//              fraction of 1 to 9 digits (read to the microsecond, the rest
//              cut); written as YYYY-MM-DD HH:MM:SS, with .ffffff when the
//              microseconds are not 0 (trailing zeros dropped), as SQLite's
//              date functions write it. From 1970-01-01 00:00:00 UTC, the
//              first instant a Timestamp holds, to the end of year 9999.
//
// ParseText reads a value of any kind from its text as the reference host
// and a default argument give it: a string as it is; an integer as decimal
// digits after an optional sign, in its type's range; a double as strtod
// reads a finite number; a bool as 0, 1, false or true; a date and a
// timestamp as above.
//
// A text or a count outside these is refused (the functions return false):
// a binding reports it as an error of the engine, never as a changed value.
// IsUtf8 tells a binding whether a string result is text that an engine's
// text type may hold.
#ifndef ZELVORA_UDF_BINDINGS_VALUES_H_
#define ZELVORA_UDF_BINDINGS_VALUES_H_

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/string_ref.h"
#include "base/type.h"

namespace zelvora {
namespace udf {

// Microseconds in a day, and the days from 0001-01-01 to 1970-01-01.
constexpr int64_t kMicrosPerDay = int64_t{86400} * 1000000;
// The first instant after 9999-12-31 that a Timestamp is refused at.
constexpr int64_t kTimestampEnd = int64_t{2932897} * kMicrosPerDay;

// Days from 1970-01-01 to the day year-month-day of the proleptic Gregorian
// calendar (negative before it).
constexpr int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year =
      (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

// The Date days after 1970-01-01; false outside the years 1 to 9999.
inline bool DateFromDays(int64_t days, base::Date* date) {
  if (days < DaysFromCivil(1, 1, 1) || days > DaysFromCivil(9999, 12, 31)) {
    return false;
  }
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t day_of_era = days - era * 146097;
  const int64_t year_of_era = (day_of_era - day_of_era / 1460 +
                               day_of_era / 36524 - day_of_era / 146096) /
                              365;
  const int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t shifted = (5 * day_of_year + 2) / 153;
  const int64_t day = day_of_year - (153 * shifted + 2) / 5 + 1;
  const int64_t month = shifted < 10 ? shifted + 3 : shifted - 9;
  const int64_t year = year_of_era + era * 400 + (month <= 2);
  *date = base::Date(static_cast<int32_t>(year), static_cast<int32_t>(month),
                     static_cast<int32_t>(day));
  return true;
}

// Days from 1970-01-01 to date; false for a value that is no real date.
inline bool DaysOf(base::Date date, int64_t* days) {
  int32_t year, month, day;
  if (!base::Date::Decode(date.date_, &year, &month, &day)) return false;
  *days = DaysFromCivil(year, month, day);
  return true;
}

namespace internal {
// Reads exactly n digits of text from at; false if one is not a digit.
inline bool Digits(std::string_view text, size_t at, size_t n, int32_t* value) {
  if (text.size() < at + n) return false;
  int32_t v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  *value = v;
  return true;
}

// Writes value as n digits, zero-padded, at out.
inline char* WriteDigits(char* out, int64_t value, int n) {
  for (int i = n - 1; i >= 0; --i, value /= 10) out[i] = '0' + value % 10;
  return out + n;
}

// Reads YYYY-MM-DD at the start of text.
inline bool DatePrefix(std::string_view text, base::Date* date) {
  int32_t year, month, day;
  if (!Digits(text, 0, 4, &year) || text.size() < 10 || text[4] != '-' ||
      !Digits(text, 5, 2, &month) || text[7] != '-' ||
      !Digits(text, 8, 2, &day) || !base::internal::IsDay(year, month, day)) {
    return false;
  }
  *date = base::Date(year, month, day);
  return true;
}
}  // namespace internal

// Reads a date written YYYY-MM-DD, and nothing else.
inline bool ParseDate(std::string_view text, base::Date* date) {
  return text.size() == 10 && internal::DatePrefix(text, date);
}

// The room that FormatDate and FormatTimestamp need.
constexpr size_t kDateText = 10;
constexpr size_t kTimestampText = 26;

// Writes date as YYYY-MM-DD into out, which has kDateText bytes; returns the
// bytes written, 0 for a value that is no real date.
inline size_t FormatDate(base::Date date, char* out) {
  int32_t year, month, day;
  if (!base::Date::Decode(date.date_, &year, &month, &day)) return 0;
  char* at = internal::WriteDigits(out, year, 4);
  *at++ = '-';
  at = internal::WriteDigits(at, month, 2);
  *at++ = '-';
  at = internal::WriteDigits(at, day, 2);
  return static_cast<size_t>(at - out);
}

// Reads a timestamp as the header describes; false for other text and for
// an instant before 1970 or after 9999.
inline bool ParseTimestamp(std::string_view text, base::Timestamp* ts) {
  base::Date date;
  if (!internal::DatePrefix(text, &date)) return false;
  int64_t days = 0;
  DaysOf(date, &days);
  int32_t hour = 0, minute = 0, second = 0, micros = 0;
  size_t at = 10;
  if (at < text.size()) {
    if ((text[at] != ' ' && text[at] != 'T') ||
        !internal::Digits(text, at + 1, 2, &hour) || text.size() < at + 6 ||
        text[at + 3] != ':' || !internal::Digits(text, at + 4, 2, &minute)) {
      return false;
    }
    at += 6;
    if (at < text.size()) {
      if (text[at] != ':' || !internal::Digits(text, at + 1, 2, &second)) {
        return false;
      }
      at += 3;
    }
    if (at < text.size()) {
      if (text[at] != '.' || at + 1 == text.size() || text.size() - at > 10) {
        return false;
      }
      for (size_t i = at + 1, scale = 100000; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        micros += (text[i] - '0') * static_cast<int32_t>(scale);
        scale /= 10;
      }
    }
  }
  if (hour > 23 || minute > 59 || second > 59 || days < 0) return false;
  *ts = base::Timestamp(
      days * kMicrosPerDay +
      ((hour * 60 + minute) * int64_t{60} + second) * 1000000 + micros);
  return true;
}

// Writes ts into out, which has kTimestampText bytes; returns the bytes
// written, 0 for an instant past the year 9999.
inline size_t FormatTimestamp(base::Timestamp ts, char* out) {
  if (ts.ts_ < 0 || ts.ts_ >= kTimestampEnd) return 0;
  base::Date date;
  DateFromDays(ts.ts_ / kMicrosPerDay, &date);
  const int64_t in_day = ts.ts_ % kMicrosPerDay;
  const int64_t seconds = in_day / 1000000;
  size_t size = FormatDate(date, out);
  char* at = out + size;
  *at++ = ' ';
  at = internal::WriteDigits(at, seconds / 3600, 2);
  *at++ = ':';
  at = internal::WriteDigits(at, seconds / 60 % 60, 2);
  *at++ = ':';
  at = internal::WriteDigits(at, seconds % 60, 2);
  int64_t micros = in_day % 1000000;
  if (micros != 0) {
    int digits = 6;
    while (micros % 10 == 0) {
      micros /= 10;
      --digits;
    }
    *at++ = '.';
    at = internal::WriteDigits(at, micros, digits);
  }
  return static_cast<size_t>(at - out);
}

namespace internal {
// Reads a decimal integer, with an optional sign, from min to max.
inline bool Integer(std::string_view text, int64_t min, int64_t max,
                    int64_t* value) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  const char* end = text.data() + text.size();
  int64_t v = 0;
  const auto [at, ec] = std::from_chars(text.data(), end, v);
  if (text.empty() || ec != std::errc() || at != end || v < min || v > max) {
    return false;
  }
  *value = v;
  return true;
}
}  // namespace internal

// The text of a string is the string; it points into text.
inline bool ParseText(std::string_view text, base::StringRef* value) {
  if (text.size() > UINT32_MAX) return false;
  *value = base::StringRef(static_cast<uint32_t>(text.size()), text.data());
  return true;
}

inline bool ParseText(std::string_view text, int32_t* value) {
  int64_t v = 0;
  if (!internal::Integer(text, INT32_MIN, INT32_MAX, &v)) return false;
  *value = static_cast<int32_t>(v);
  return true;
}

inline bool ParseText(std::string_view text, int64_t* value) {
  return internal::Integer(text, INT64_MIN, INT64_MAX, value);
}

inline bool ParseText(std::string_view text, double* value) {
  const std::string copy(text);  // strtod needs a terminator
  if (copy.empty() || std::isspace(static_cast<unsigned char>(copy[0]))) {
    return false;
  }
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size() || errno != 0 || !std::isfinite(v)) {
    return false;
  }
  *value = v;
  return true;
}

inline bool ParseText(std::string_view text, bool* value) {
  if (text != "0" && text != "1" && text != "false" && text != "true") {
    return false;
  }
  *value = text == "1" || text == "true";
  return true;
}

inline bool ParseText(std::string_view text, base::Date* value) {
  return ParseDate(text, value);
}

inline bool ParseText(std::string_view text, base::Timestamp* value) {
  return ParseTimestamp(text, value);
}

// Whether bytes are well-formed UTF-8: no overlong form, no surrogate, no
// code point past U+10FFFF. A 0 byte is U+0000, which is well-formed.
inline bool IsUtf8(std::string_view bytes) {
  const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = at + bytes.size();
  while (at != end) {
    for (uint64_t word; end - at >= 8; at += 8) {  // ASCII, 8 bytes at once
      std::memcpy(&word, at, 8);
      if ((word & 0x8080808080808080u) != 0) break;
    }
    if (at == end) break;
    const unsigned char lead = *at++;
    if (lead < 0x80) continue;
    int more;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (end - at < more || *at < low || *at > high) return false;
    for (++at, --more; more > 0; ++at, --more) {
      if (*at < 0x80 || *at > 0xBF) return false;
    }
  }
  return true;
}

}  // namespace udf
}  // namespace zelvora

#endif  // ZELVORA_UDF_BINDINGS_VALUES_H_
