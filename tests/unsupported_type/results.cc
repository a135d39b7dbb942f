// first(s): the first byte of s, as a char, which no engine binding takes.
#include "udf/zelvora_udf.h"

extern "C" __attribute__((visibility("default"))) void first(
    zelvora::base::UDFContext*, zelvora::base::StringRef* s, char* out) {
  *out = s->size_ == 0 ? '\0' : s->data_[0];
}
