// Functions of the UDF shape that return their argument, and data: echo
// with the C linkage and the visibility that a UDF needs, shout without C
// linkage, whisper without visibility, and limit, which is no function.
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

extern "C" void whisper(UDFContext*, StringRef* s, StringRef* out) {
  *out = *s;
}

extern "C" {
__attribute__((visibility("default"))) int limit = 3;
}
