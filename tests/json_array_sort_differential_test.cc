// The library's json_array_sort against the reference build and the scanner
// build, on generated and mutated documents: each must accept or reject
// alike, give the same bytes, and take the same memory from a fresh pool.
// The scanner judges the documents that every simdjson kernel reads alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/call.h"
#include "support/json_array_sort_reference.h"
#include "support/json_array_sort_scanner.h"
#include "support/udf_test.h"

using zelvora::kit::Args;
using zelvora::kit::CallOnce;
using zelvora::kit::LoadedFunction;
using zelvora::kit::Outcome;

namespace {

// Random JSON-like text over a small vocabulary, so that names collide,
// keys repeat and every lookup rule is met.
class Generator {
 public:
  Generator(uint64_t seed, int max_elements, int key_variety)
      : rng_(seed), max_elements_(max_elements), key_variety_(key_variety) {}

  Args Next(bool mutate) {
    Args in;
    in.order = AnyName();
    in.column = Pick(6) == 0 ? in.order : AnyName();
    order_ = in.order;
    column_ = in.column;
    in.json = Array();
    if (Pick(10) == 0) in.order = NoKeyHolds(in.order);
    if (Pick(10) == 0) in.column = NoKeyHolds(in.column);
    if (mutate) {
      const int times = Pick(2) + 1;
      for (int t = 0; t < times; ++t) Mutate(in.json);
    }
    static const int32_t kCounts[] = {0,  1,  2,  3,   5,  10,
                                      31, 32, 33, 100, -1, INT32_MIN};
    in.n = Pick(5) == 0 ? static_cast<int32_t>(Pick(400))
                        : kCounts[Pick(std::size(kCounts))];
    in.desc = Pick(2) == 1;
    return in;
  }

 private:
  int Pick(size_t bound) {
    return static_cast<int>(rng_() % static_cast<uint64_t>(bound));
  }

  // A name as a key holds it, between its quotes.
  std::string AnyName() {
    static const char* kNames[] = {"k", "v",  "x",     "",     "\\u006b",
                                   "K", "kk", "k\\\"", "k\\\\"};
    return kNames[Pick(Pick(4) == 0 ? std::size(kNames) : 3)];
  }

  // name followed by what no key can hold, but a key's text may: a lone
  // backslash (against the key k\" under the name k\), or a quote and what
  // may follow a key in the text.
  std::string NoKeyHolds(const std::string& name) {
    static const char* kTails[] = {"\\", "\"", "\":\"a", "\":\"a\",\"v"};
    return name + kTails[Pick(std::size(kTails))];
  }

  // A field name: mostly one of the two that the call looks up.
  std::string Name() {
    switch (Pick(4)) {
      case 0:
        return order_;
      case 1:
        return column_;
      default:
        return AnyName();
    }
  }

  std::string Text() {
    static const char* kPieces[] = {"a",
                                    "b",
                                    "c",
                                    "z",
                                    "0",
                                    "9",
                                    "10",
                                    ",",
                                    "\\n",
                                    "\\\"",
                                    "\\\\",
                                    "\\/",
                                    "\\b\\t",
                                    "\\u00e9",
                                    "\\u00C9",
                                    "\\ud83d\\ude00",
                                    "\\u0000",
                                    "\xc3\xa9",
                                    "\xe2\x82\xac",
                                    " "};
    // Faults, rarer in larger documents: bad escapes skip the element, a
    // raw tab rejects the whole text.
    static const char* kFaults[] = {"\\q", "\\ud800", "\\u00g0", "\t"};
    // Long texts now and then share a ten-byte start.
    std::string s = key_variety_ > 8 && Pick(3) == 0 ? "abcabcabca" : "";
    const int len = Pick(key_variety_);
    for (int i = 0; i < len; ++i) {
      // Mostly letters and digits; now and then an escape or a fault.
      s += Pick(40 * max_elements_) == 0
               ? kFaults[Pick(std::size(kFaults))]
               : kPieces[Pick(Pick(8) == 0 ? std::size(kPieces) : 6)];
    }
    return s;
  }

  std::string Scalar() {
    static const char* kScalars[] = {"1", "-2.5e3", "true", "false", "null"};
    return Pick(5) != 0 ? "\"" + Text() + "\"" : kScalars[Pick(5)];
  }

  std::string Value(int depth) {
    switch (depth > 2 ? 0 : Pick(16)) {
      case 14:
        return Object(depth + 1);
      case 15: {
        std::string s = "[";
        const int len = Pick(4);
        for (int i = 0; i < len; ++i) {
          s += (i ? "," : "") + (Pick(2) ? Object(depth + 1) : Scalar());
        }
        return s + "]";
      }
      default:
        return Scalar();
    }
  }

  std::string Object(int depth) {
    std::string s = "{";
    const int fields = Pick(3) + Pick(3);
    for (int i = 0; i < fields; ++i) {
      s += (i ? "," : "") + ("\"" + Name() + "\":") + Value(depth);
    }
    return s + "}";
  }

  std::string Array() {
    std::string s = Pick(10) == 0 ? " \n[" : "[";
    const int len = Pick(max_elements_ + 1);
    for (int i = 0; i < len; ++i) {
      s += (i ? "," : "") + (Pick(6) == 0 ? Value(1) : Object(0));
    }
    return s + "]";
  }

  // One fault: a cut, a dropped byte, a stray or replaced byte, or a
  // repeated piece.
  void Mutate(std::string& s) {
    if (s.empty()) return;
    static const char kStray[] =
        "{}[],:\" \\\t\x01\x80\xff"
        "0a";
    const size_t at = static_cast<size_t>(Pick(s.size()));
    switch (Pick(5)) {
      case 0:
        s.resize(at);
        break;
      case 1:
        s.erase(at, 1);
        break;
      case 2:
        s.insert(at, 1, kStray[Pick(sizeof kStray - 1)]);
        break;
      case 3:
        s[at] = kStray[Pick(sizeof kStray - 1)];
        break;
      default:
        s.insert(at, s.substr(at, static_cast<size_t>(Pick(16))));
        break;
    }
  }

  std::mt19937_64 rng_;
  std::string order_, column_;
  int max_elements_;
  int key_variety_;
};

struct Family {
  const char* name;
  uint64_t seed;
  int documents;
  int max_elements;
  int key_variety;  // longest sort-key text, in pieces
  bool mutate;
};

const Family kFamilies[] = {
    {"SmallObjects", 1, 20000, 6, 3, false},
    {"SmallMutated", 2, 20000, 6, 3, true},
    {"ManyElements", 3, 1000, 300, 4, false},
    {"ManyMutated", 4, 1000, 300, 4, true},
    // Long keys that often share their first eight bytes, in arrays large
    // enough to be sorted by rank first.
    {"LargeArrays", 5, 60, 4000, 12, false},
    {"LargeMutated", 6, 60, 4000, 12, true},
};

void PrintTo(const Family& f, std::ostream* os) { *os << f.name; }

class DifferentialTest : public ::testing::TestWithParam<Family> {};

TEST_P(DifferentialTest, SameAsBothOracles) {
  const Family& f = GetParam();
  const JsonArraySortFn fn = LoadedFunction();
  ASSERT_NE(fn, nullptr);
  Generator gen(f.seed, f.max_elements, f.key_variety);
  int failures = 0, judged = 0;
  for (int d = 0; d < f.documents && failures < 3; ++d) {
    const Args in = gen.Next(f.mutate);
    const Outcome got = CallOnce(fn, in);
    std::vector<std::pair<const char*, Outcome>> wants = {
        {"reference",
         CallOnce(zelvora::reference::json_array_sort_reference, in)}};
    if (zelvora::scanner::KernelsReadAlike(in.json)) {
      ++judged;
      wants.emplace_back(
          "scanner", CallOnce(zelvora::scanner::json_array_sort_scanner, in));
    }
    for (const auto& [oracle, want] : wants) {
      if (got == want && got.broken.empty()) continue;
      ++failures;
      ADD_FAILURE() << "document " << d << ": " << in << "\n"
                    << oracle << " " << want << "\ngot       " << got;
    }
  }
  // The mutations put stray bytes that the kernels read apart into some
  // documents, never into most.
  EXPECT_GT(judged, f.documents / 2);
}

INSTANTIATE_TEST_SUITE_P(Families, DifferentialTest,
                         ::testing::ValuesIn(kFamilies),
                         [](const auto& info) { return info.param.name; });

}  // namespace
