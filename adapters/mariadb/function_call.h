// SortRow: one call of json_array_sort for the MariaDB module, with the
// result in a pool that the caller owns and no exception let out.
//
// This file and the function's object code are linked into one relocatable
// object in which json_array_sort is renamed (CMakeLists.txt): the module's
// own json_array_sort is the row function that the server looks up.
#ifndef ZELVORA_ADAPTERS_MARIADB_FUNCTION_CALL_H_
#define ZELVORA_ADAPTERS_MARIADB_FUNCTION_CALL_H_

#include <cstdint>

#include "base/mem_pool.h"
#include "base/string_ref.h"

namespace zelvora::mariadb {

enum class Outcome { kResult, kOutOfMemory, kFailed };

// Resets pool, then sorts json into *out, which points into pool (or keeps
// its data when the result is empty).
Outcome SortRow(base::ByteMemoryPool* pool, base::StringRef json,
                base::StringRef order, base::StringRef column, int32_t n,
                bool desc, base::StringRef* out) noexcept;

}  // namespace zelvora::mariadb

#endif  // ZELVORA_ADAPTERS_MARIADB_FUNCTION_CALL_H_
