// Building the whole catalogue and evaluating every item on the reference host.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "bench/module.h"

namespace {

using bench::Module;

// The eight registries build the whole description: its items by kind (ReferenceKind number),
// edit displays (3) none. Checked once, outside the timing; the number of items evaluated
// with written attributes is reported as a counter.
void CheckCoverage(benchmark::State& state) {
  static constexpr int kItemsOfKind[10] = {185, 70, 53, 0, 26, 4, 9, 2, 3, 9};
  platform::ComPtr<host::IDDDataModel> model;
  if (FAILED(Module().CreateDataModel(&model))) return state.SkipWithError("no DDDataModel");
  refhost::Host host(model);
  host.EnableLog(false);
  if (host.InitAll() != S_OK || host.EvaluateAll() != S_OK)
    return state.SkipWithError("catalogue or evaluation failed");
  const nlohmann::json dump = host.Dump();
  int ofKind[10] = {};
  for (const nlohmann::json& entry : dump["catalogue"]) ++ofKind[entry["kind"].get<int>()];
  for (int kind = 0; kind < 10; ++kind)
    if (ofKind[kind] != kItemsOfKind[kind]) return state.SkipWithError("catalogue incomplete");
  int written = 0;
  for (const auto& [name, item] : dump["items"].items()) written += item.size() > 1 ? 1 : 0;
  state.counters["items"] = static_cast<double>(dump["catalogue"].size());
  state.counters["written"] = written;
}

void CatalogueAndEvaluation(benchmark::State& state) {
  const bool logging = state.range(0) != 0;
  CheckCoverage(state);
  for (auto _ : state) {
    platform::ComPtr<host::IDDDataModel> model;
    if (FAILED(Module().CreateDataModel(&model))) state.SkipWithError("no DDDataModel");
    refhost::Host host(model);
    host.EnableLog(logging);
    if (host.InitAll() != S_OK) state.SkipWithError("catalogue failed");
    if (host.EvaluateAll() != S_OK) state.SkipWithError("evaluation failed");
    benchmark::DoNotOptimize(host.Log().size());
  }
  state.SetLabel(logging ? "call log on" : "call log off");
}
BENCHMARK(CatalogueAndEvaluation)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void CatalogueOnly(benchmark::State& state) {
  for (auto _ : state) {
    platform::ComPtr<host::IDDDataModel> model;
    if (FAILED(Module().CreateDataModel(&model))) state.SkipWithError("no DDDataModel");
    refhost::Host host(model);
    host.EnableLog(false);
    if (host.InitAll() != S_OK) state.SkipWithError("catalogue failed");
  }
}
BENCHMARK(CatalogueOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
