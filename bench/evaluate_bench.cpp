// Building the whole catalogue and evaluating every item on the reference host.
#include <benchmark/benchmark.h>

#include <stdexcept>

#include "refhost/refhost.h"

namespace {

refhost::Component& Module() {
  static std::unique_ptr<refhost::Component> module = [] {
    std::string error;
    auto m = refhost::Component::Load(refhost::Component::DefaultPath(), &error);
    if (!m) throw std::runtime_error(error);
    return m;
  }();
  return *module;
}

void CatalogueAndEvaluation(benchmark::State& state) {
  const bool logging = state.range(0) != 0;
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
