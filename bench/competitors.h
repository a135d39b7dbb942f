// The same job as json_array_sort done by other means, each with the UDF's
// signature so that the benchmarks call them alike, and the parse floor.
//
// The competitors read the plain workload (field names matched once, first
// value per sort key kept, keys in byte order); they do not follow every
// rule of json_array_sort on odd input, and the benchmarks check that they
// give its result on each workload before timing them.
#ifndef ZELVORA_BENCH_COMPETITORS_H_
#define ZELVORA_BENCH_COMPETITORS_H_

#include <cstdint>

#include "json_array_sort.h"
#include "udf/zelvora_udf.h"

namespace zelvora {
namespace bench {

#define ZELVORA_BENCH_UDF(name)                                         \
  void name(base::UDFContext* ctx, base::StringRef* json_array,         \
            base::StringRef* order, base::StringRef* column, int32_t n, \
            bool desc, base::StringRef* out)

// The least work the parse model allows: a fresh On-Demand parser and a
// padded copy, iterate, get_array, and for each element get_object and the
// two lookups read as string views. Nothing is collected or written; out is
// left empty.
ZELVORA_BENCH_UDF(ParseFloor);

// RapidJSON's DOM, a std::map of views into it.
ZELVORA_BENCH_UDF(RapidJsonSort);

// nlohmann::json, a std::map of views into it.
ZELVORA_BENCH_UDF(NlohmannSort);

// SQLite's JSON functions in one SQL statement over an in-memory database
// (one connection and prepared statements per thread, made on first use).
ZELVORA_BENCH_UDF(SqliteSort);

#undef ZELVORA_BENCH_UDF

}  // namespace bench
}  // namespace zelvora

#endif  // ZELVORA_BENCH_COMPETITORS_H_
