// Benchmarks of json_array_sort beside the parse floor, the reference build
// and the same job done with RapidJSON, nlohmann::json and SQLite, on
// generated rows of 5 and 50 objects and a document of 200,000 objects.
// Every implementation is checked to give json_array_sort's result on each
// workload before it is timed. Run through scripts/bench.sh.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "competitors.h"
#include "support/call.h"
#include "support/json_array_sort_reference.h"
#include "workload.h"

namespace {

using zelvora::base::ByteMemoryPool;
using zelvora::base::StringRef;
using zelvora::base::UDFContext;
namespace bench = zelvora::bench;

struct Workload {
  const char* name;
  size_t objects;
  std::string text;
};

struct Mode {
  const char* name;
  int32_t n;
  bool desc;
};

struct Impl {
  const char* name;
  JsonArraySortFn fn;
};

const Mode kModes[] = {{"asc_n10", 10, false}, {"desc_all", -1, true}};

const Impl kImpls[] = {
    {"json_array_sort", json_array_sort},
    {"reference", zelvora::reference::json_array_sort_reference},
    {"rapidjson", bench::RapidJsonSort},
    {"nlohmann", bench::NlohmannSort},
    {"sqlite", bench::SqliteSort},
};

// What one call on the workload gives.
zelvora::kit::Result ResultOf(JsonArraySortFn fn, const std::string& text,
                              const Mode& mode) {
  zelvora::kit::Args args{text, bench::kOrder, bench::kColumn, mode.n,
                          mode.desc};
  return zelvora::kit::CallOnce(fn, args).result;
}

// Calls fn on the workload once per iteration; the pool is reset every 64
// calls, as a host resets it between batches of rows. A competitor is
// first checked to give json_array_sort's result.
void Run(benchmark::State& state, JsonArraySortFn fn, const Workload* w,
         Mode mode, bool check) {
  if (check &&
      ResultOf(fn, w->text, mode) != ResultOf(json_array_sort, w->text, mode)) {
    state.SkipWithError("result differs from json_array_sort");
    return;
  }
  ByteMemoryPool pool(0);
  UDFContext ctx{&pool, nullptr};
  StringRef json(w->text), order(bench::kOrder), column(bench::kColumn), out;
  int64_t calls = 0;
  for (auto _ : state) {
    fn(&ctx, &json, &order, &column, mode.n, mode.desc, &out);
    benchmark::DoNotOptimize(out);
    if (++calls % 64 == 0) pool.Reset();
  }
  state.SetBytesProcessed(calls * static_cast<int64_t>(w->text.size()));
  state.counters["input_bytes"] = static_cast<double>(w->text.size());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  static std::vector<Workload> workloads = {
      {"row5", 5, ""}, {"row50", 50, ""}, {"doc200k", 200000, ""}};
  for (Workload& w : workloads) w.text = bench::MakeDocument(w.objects);

  for (const Workload& w : workloads) {
    benchmark::RegisterBenchmark(("floor/" + std::string(w.name)).c_str(), Run,
                                 bench::ParseFloor, &w, kModes[0], false);
    for (const Mode& mode : kModes) {
      for (const Impl& impl : kImpls) {
        const std::string name =
            std::string(impl.name) + "/" + w.name + "/" + mode.name;
        benchmark::RegisterBenchmark(name.c_str(), Run, impl.fn, &w, mode,
                                     impl.fn != json_array_sort);
      }
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
