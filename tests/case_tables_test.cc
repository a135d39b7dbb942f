// The case tables (tests/cases) through the built library, called as a host
// calls it: json_array_sort's rows one test each on the kernel simdjson
// picks, and then every family, those rows included, once on each of
// simdjson's kernels that the processor runs, the portable one always among
// them. The scanner build, the oracle that shares no parser with the
// function, must give every row whose text all kernels read alike.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "cases/cases.h"
#include "simdjson.h"
#include "support/call.h"
#include "support/case.h"
#include "support/json_array_sort_scanner.h"
#include "support/kernels.h"
#include "support/udf_test.h"

namespace zelvora {
namespace cases {

void PrintTo(const Family& f, std::ostream* os) { *os << f.name; }

}  // namespace cases
}  // namespace zelvora

namespace {

using zelvora::cases::Family;
using zelvora::kit::Case;
using zelvora::kit::ExpectResult;
using zelvora::kit::KernelPin;
using zelvora::kit::kPortableKernel;

class JsonArraySortTest : public ::testing::TestWithParam<Case> {};

TEST_P(JsonArraySortTest, Result) {
  const bool portable =
      simdjson::get_active_implementation()->name() == kPortableKernel;
  ExpectResult(GetParam().args, GetParam().WantOn(portable));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonArraySortTest,
    ::testing::ValuesIn(zelvora::cases::JsonArraySortCases()),
    [](const auto& info) { return info.param.name; });

// A family on one kernel, skipped where the processor lacks the kernel.
class OnEachKernel
    : public ::testing::TestWithParam<std::tuple<Family, std::string>> {};

TEST_P(OnEachKernel, EveryCaseGivesItsResult) {
  const auto& [family, kernel_name] = GetParam();
  const simdjson::implementation* kernel =
      simdjson::get_available_implementations()[kernel_name];
  if (!kernel->supported_by_runtime_system()) {
    GTEST_SKIP() << "this processor does not run " << kernel_name;
  }
  const KernelPin pin(kernel);
  const bool portable = kernel_name == kPortableKernel;
  for (const Case& c : family.rows()) {
    SCOPED_TRACE(c.name);
    ExpectResult(c.args, c.WantOn(portable));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Families, OnEachKernel,
    ::testing::Combine(::testing::ValuesIn(zelvora::cases::AllFamilies()),
                       ::testing::ValuesIn(zelvora::kit::KernelNames())),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" +
             std::get<1>(info.param);
    });

class ScannerTest : public ::testing::TestWithParam<Family> {};

TEST_P(ScannerTest, EveryCaseGivesItsResult) {
  for (const Case& c : GetParam().rows()) {
    if (!zelvora::scanner::KernelsReadAlike(c.args.json)) continue;
    SCOPED_TRACE(c.name);
    const zelvora::kit::Outcome got = zelvora::kit::CallOnce(
        zelvora::scanner::json_array_sort_scanner, c.args);
    EXPECT_EQ(got.result, c.want) << c.args;
    EXPECT_EQ(got.broken, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Families, ScannerTest,
                         ::testing::ValuesIn(zelvora::cases::AllFamilies()),
                         [](const auto& info) { return info.param.name; });

TEST(Kernels, ThePortableKernelIsAmongThem) {
  EXPECT_NE(zelvora::kit::PortableKernel(), nullptr);
}

}  // namespace
