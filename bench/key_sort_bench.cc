// The key sort alone on the pairs of the 200,000-object benchmark document,
// both directions, with room lent by the caller as json_array_sort lends it
// and without. The pairs point into one buffer in the order the walk meets
// them, as the parser's string buffer holds them.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "internal/key_sort.h"
#include "simdjson.h"
#include "workload.h"

namespace {

using zelvora::internal::MakePair;
using zelvora::internal::Pair;
using zelvora::internal::SortFirstPerKey;
namespace bench = zelvora::bench;

// The document's keys and values, one after another in walk order.
struct Strings {
  std::string bytes;
  std::vector<std::pair<size_t, size_t>> keys, values;  // offset, size
};

const Strings& DocumentStrings() {
  static const Strings strings = [] {
    Strings s;
    simdjson::dom::parser parser;
    const simdjson::dom::element doc =
        parser.parse(bench::MakeDocument(200000));
    for (simdjson::dom::element ele : doc.get_array()) {
      std::string_view key, value;
      if (ele[bench::kOrder].get(key) != simdjson::SUCCESS ||
          ele[bench::kColumn].get(value) != simdjson::SUCCESS) {
        continue;
      }
      s.keys.emplace_back(s.bytes.size(), key.size());
      s.bytes += key;
      s.values.emplace_back(s.bytes.size(), value.size());
      s.bytes += value;
    }
    return s;
  }();
  return strings;
}

void SortPairs(benchmark::State& state, bool desc, bool lent) {
  const Strings& s = DocumentStrings();
  std::vector<Pair> pairs;
  for (size_t i = 0; i < s.keys.size(); ++i) {
    pairs.push_back(MakePair(
        s.bytes.data(),
        std::string_view(s.bytes).substr(s.keys[i].first, s.keys[i].second),
        std::string_view(s.bytes).substr(s.values[i].first, s.values[i].second),
        desc));
  }
  std::vector<Pair> work(pairs.size()), room(pairs.size());
  size_t kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    work = pairs;
    state.ResumeTiming();
    kept = SortFirstPerKey(work.data(), work.size(), desc, s.bytes.data(),
                           lent ? room.data() : nullptr);
    benchmark::DoNotOptimize(work.data());
  }
  state.counters["pairs"] = static_cast<double>(pairs.size());
  state.counters["kept"] = static_cast<double>(kept);
  state.SetItemsProcessed(state.iterations() *
                          static_cast<int64_t>(pairs.size()));
}

}  // namespace

BENCHMARK_CAPTURE(SortPairs, doc200k_desc_lent, true, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SortPairs, doc200k_asc_lent, false, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SortPairs, doc200k_desc_heap, true, false)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
