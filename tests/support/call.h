// One call of json_array_sort, made the same way by every test, the fuzzer
// and the benchmarks: the arguments in heap blocks of exactly their size, so
// that a read past an argument's end is caught, and an account of what the
// call did, checked against the contract of out and the pool.
#ifndef ZELVORA_TESTS_SUPPORT_CALL_H_
#define ZELVORA_TESTS_SUPPORT_CALL_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "json_array_sort.h"
#include "udf/zelvora_udf.h"

namespace zelvora {
namespace kit {

// The arguments of a call, with the defaults that most cases keep.
struct Args {
  std::string json;
  std::string order = "k";
  std::string column = "v";
  int32_t n = 10;
  bool desc = false;
};

// What a call gives: the result's bytes, or nullopt when the text was
// rejected.
using Result = std::optional<std::string>;

// What one call did.
struct Outcome {
  Result result;
  const char* data;    // out->data_ afterwards: an address, never compared
  size_t chunks;       // chunks in the pool afterwards
  size_t allocated;    // bytes handed out of the pool's head chunk afterwards
  std::string broken;  // how the call broke the contract; empty if it did not
};

// The same result, pool use and contract.
bool operator==(const Outcome& a, const Outcome& b);
bool operator!=(const Outcome& a, const Outcome& b);

// Calls fn once with args, on pool, or on a fresh pool when it is null. An
// empty argument is passed as a null data_. The contract: rejected text
// leaves out->size_ 0 and out->data_ as it was and takes nothing from the
// pool; a result lies in the pool and is no longer than the text.
Outcome CallOnce(JsonArraySortFn fn, const Args& args,
                 base::ByteMemoryPool* pool = nullptr);

// For failure messages: bytes outside printable ASCII written as \xNN, and
// a text past 64 KiB cut short.
std::ostream& operator<<(std::ostream& os, const Args& args);
std::ostream& operator<<(std::ostream& os, const Outcome& outcome);

}  // namespace kit
}  // namespace zelvora

#endif  // ZELVORA_TESTS_SUPPORT_CALL_H_
