// half(x): x / 2, of a float, which no engine binding takes.
#include "udf/zelvora_udf.h"

extern "C" __attribute__((visibility("default"))) void half(
    zelvora::base::UDFContext*, double* unused, float x, double* out) {
  (void)unused;
  *out = x / 2;
}
