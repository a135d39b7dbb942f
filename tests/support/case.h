// A row of a case table, and the builders that the tables write their calls
// with.
#ifndef ZELVORA_TESTS_SUPPORT_CASE_H_
#define ZELVORA_TESTS_SUPPORT_CASE_H_

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "support/call.h"

namespace zelvora {
namespace kit {

// A named call and the result it must give on each of simdjson's kernels:
// want on all of them, unless the row gives the portable kernel's apart.
struct Case {
  std::string name;
  Args args;
  Result want;
  std::optional<Result> portable = std::nullopt;

  const Result& WantOn(bool portable_kernel) const {
    return portable_kernel && portable ? *portable : want;
  }
};

// GoogleTest prints a row by its name.
inline void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

inline const Result kRejected = std::nullopt;

// A call on json with the defaults of Args, and with the count and
// direction or the two field names changed.
inline Args J(std::string json) { return Args{std::move(json)}; }
inline Args J(std::string json, int32_t n, bool desc = false) {
  Args args{std::move(json)};
  args.n = n;
  args.desc = desc;
  return args;
}
inline Args J(std::string json, std::string order, std::string column) {
  Args args{std::move(json)};
  args.order = std::move(order);
  args.column = std::move(column);
  return args;
}

// A JSON array of count objects {"k":"key<j>","v":"<i>"}, the i-th holding
// the key j = i * 7919 % count: for a count that 7919 does not divide, every
// key once and out of order.
inline std::string Shuffled(int count) {
  std::string json = "[";
  for (int i = 0; i < count; ++i) {
    json += (i == 0 ? "" : ",") + std::string(R"({"k":"key)") +
            std::to_string(i * 7919 % count) + R"(","v":")" +
            std::to_string(i) + "\"}";
  }
  return json + "]";
}

}  // namespace kit
}  // namespace zelvora

#endif  // ZELVORA_TESTS_SUPPORT_CASE_H_
