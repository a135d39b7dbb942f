// SortRow (function_call.h): the MariaDB module's one call of the function.
#include "function_call.h"

#include <new>

#include "json_array_sort.h"
#include "udf/zelvora_udf.h"

namespace zelvora::mariadb {

Outcome SortRow(base::ByteMemoryPool* pool, base::StringRef json,
                base::StringRef order, base::StringRef column, int32_t n,
                bool desc, base::StringRef* out) noexcept {
  // The reset comes before the call, not after it, because a result left in pool must stay
  // readable until the next row.
  pool->Reset();
  try {
    base::UDFContext ctx{pool, nullptr};
    json_array_sort(&ctx, &json, &order, &column, n, desc, out);
    return Outcome::kResult;
  } catch (const std::bad_alloc&) {
    // Gives up what the failed call had allocated, so *out must not be read after this outcome.
    pool->Reset();
    return Outcome::kOutOfMemory;
  } catch (...) {
    pool->Reset();
    return Outcome::kFailed;
  }
}

}  // namespace zelvora::mariadb
