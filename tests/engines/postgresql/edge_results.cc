// UDFs whose results PostgreSQL cannot hold, for the binding's tests:
//
//   edge_text(kind)          -> 0: "a\0b" (a 0 byte), 1: "\xff" (no UTF-8),
//                               2: a 2 GiB result (longer than a text),
//                               3: throws std::runtime_error, 4 to 6: 16
//                               ASCII bytes, then a 0 byte, \xff or é;
//                               else "ok"
//   edge_timestamp(micros)   -> the Timestamp micros after 1970-01-01
#include <cstdint>
#include <stdexcept>

#include "base/type.h"
#include "udf/zelvora_udf.h"

using zelvora::base::StringRef;
using zelvora::base::Timestamp;
using zelvora::base::UDFContext;

#define UDF extern "C" __attribute__((visibility("default")))

UDF void edge_text(UDFContext*, int32_t kind, StringRef* out) {
  switch (kind) {
    case 0:
      *out = StringRef(3, "a\0b");
      break;
    case 1:
      *out = StringRef(1, "\xff");
      break;
    case 2:
      // Never read: the binding refuses the size first.
      *out = StringRef(uint32_t{1} << 31, "x");
      break;
    case 3:
      throw std::runtime_error("edge_text failed");
    case 4:
      *out = StringRef(17, "0123456789abcdef\0");
      break;
    case 5:
      *out = StringRef(17, "0123456789abcdef\xff");
      break;
    case 6:
      *out = StringRef(18, "0123456789abcdef\xc3\xa9");
      break;
    default:
      *out = StringRef(2, "ok");
  }
}

UDF void edge_timestamp(UDFContext*, int64_t micros, Timestamp* out) {
  out->ts_ = micros;
}
