// UDFs of numbers, truth values and strings, one of each kind as argument
// and as result:
//
//   repeat_text(s, times, upper) -> s written times times (none for a count
//                                   of 0 or less), in ASCII upper case when
//                                   upper is true
//   clamp(value, low, high)      -> value, but at least low and at most high
//   scale(x, factor)             -> x * factor
//   is_even(value)               -> whether value is even
//   digit_count(value)           -> the decimal digits of value, its sign
//                                   left out
#include <cstdint>
#include <cstring>
#include <new>

#include "udf/zelvora_udf.h"

using zelvora::base::StringRef;
using zelvora::base::UDFContext;

#define UDF extern "C" __attribute__((visibility("default")))

// A result of 4 GiB or more has no StringRef: the function fails as it does
// when memory runs out.
UDF void repeat_text(UDFContext* ctx, const StringRef* s, int32_t times,
                     bool upper, StringRef* out) {
  const uint64_t count = times < 0 ? 0 : static_cast<uint64_t>(times);
  const uint64_t size = count * s->size_;
  if (size > UINT32_MAX) throw std::bad_alloc();
  char* buf = ctx->pool->Alloc(size);
  for (uint64_t i = 0; i < count; ++i) {
    std::memcpy(buf + i * s->size_, s->data_, s->size_);
  }
  if (upper) {
    for (uint64_t i = 0; i < size; ++i) {
      if (buf[i] >= 'a' && buf[i] <= 'z') buf[i] = buf[i] - 'a' + 'A';
    }
  }
  out->data_ = buf;
  out->size_ = static_cast<uint32_t>(size);
}

UDF void clamp(UDFContext*, int64_t value, int64_t low, int64_t high,
               int64_t* out) {
  *out = value < low ? low : value > high ? high : value;
}

UDF void scale(UDFContext*, double x, int32_t factor, double* out) {
  *out = x * factor;
}

UDF void is_even(UDFContext*, int64_t value, bool* out) {
  *out = value % 2 == 0;
}

UDF void digit_count(UDFContext*, int64_t value, int32_t* out) {
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value)
                                 : static_cast<uint64_t>(value);
  int32_t digits = 1;
  while (magnitude >= 10) {
    magnitude /= 10;
    ++digits;
  }
  *out = digits;
}
