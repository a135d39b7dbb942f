// The case tables: named calls of json_array_sort and the results they
// must give. The tests run them (case_tables_test.cc), and the fuzzer's
// build writes them out as its seeds (fuzz/write_seeds.cc).
#ifndef ZELVORA_TESTS_CASES_CASES_H_
#define ZELVORA_TESTS_CASES_CASES_H_

#include <functional>
#include <vector>

#include "support/case.h"

namespace zelvora {
namespace cases {

// A named table of cases, built when asked for: some rows are megabytes.
struct Family {
  const char* name;
  std::function<std::vector<kit::Case>()> rows;
};

// json_array_sort's behaviour, a row a point (json_array_sort_cases.cc).
std::vector<kit::Case> JsonArraySortCases();

// Hostile input, in families (hostile_cases.cc).
std::vector<Family> HostileFamilies();

// json_array_sort's rows as the family "JsonArraySort", then the hostile
// families.
std::vector<Family> AllFamilies();

}  // namespace cases
}  // namespace zelvora

#endif  // ZELVORA_TESTS_CASES_CASES_H_
