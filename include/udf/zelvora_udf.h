// The SDK header that every UDF library includes.
//
// A UDF is a free function with C linkage, named exactly as the host engine
// knows it. It takes a UDFContext* first and its result last, as a pointer
// to a StringRef that it points at bytes taken from ctx->pool:
//
//   extern "C" void my_udf(zelvora::base::UDFContext* ctx,
//                          zelvora::base::StringRef* arg,
//                          zelvora::base::StringRef* out);
//
// The function never frees pool memory; the host engine releases the pool
// after it has read the result.
#ifndef ZELVORA_UDF_ZELVORA_UDF_H_
#define ZELVORA_UDF_ZELVORA_UDF_H_

#include <cstddef>

#include "base/mem_pool.h"
#include "base/string_ref.h"

namespace zelvora {
namespace base {

// The SDK version this header declares.
const int ZELVORA_UDF_LIBRARY_VERSION = 1;

// The first argument of every UDF. Its fields are read and written directly
// by the host engine.
struct UDFContext {
  ByteMemoryPool* pool;  // where the current call takes its result memory
  void* ptr;             // the host engine's own; libraries never read it
};

static_assert(sizeof(UDFContext) == 16, "UDFContext layout is shared");
static_assert(offsetof(UDFContext, pool) == 0, "UDFContext layout is shared");
static_assert(offsetof(UDFContext, ptr) == 8, "UDFContext layout is shared");

}  // namespace base
}  // namespace zelvora

#endif  // ZELVORA_UDF_ZELVORA_UDF_H_
