// trim(s): s without the ASCII white space (space, \t, \n, \v, \f, \r) at
// either end, copied into the pool.
#include <cstdint>
#include <cstring>

#include "udf/zelvora_udf.h"

using zelvora::base::StringRef;
using zelvora::base::UDFContext;

static bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

extern "C" __attribute__((visibility("default"))) void trim(UDFContext* ctx,
                                                            StringRef* s,
                                                            StringRef* out) {
  const char* begin = s->data_;
  const char* end = begin + s->size_;
  while (begin != end && IsSpace(*begin)) ++begin;
  while (end != begin && IsSpace(end[-1])) --end;
  const auto size = static_cast<uint32_t>(end - begin);
  char* buf = ctx->pool->Alloc(size);
  if (size != 0) std::memcpy(buf, begin, size);
  out->data_ = buf;
  out->size_ = size;
}
