// Two functions of the UDF shape that return their argument: echo with the
// C linkage that a UDF needs, and shout without it.
#include "udf/zelvora_udf.h"

using zelvora::base::StringRef;
using zelvora::base::UDFContext;

extern "C" __attribute__((visibility("default"))) void echo(UDFContext*,
                                                            StringRef* s,
                                                            StringRef* out) {
  *out = *s;
}

__attribute__((visibility("default"))) void shout(UDFContext*, StringRef* s,
                                                  StringRef* out) {
  *out = *s;
}
