// One scripted run of each method's normal road on the reference host, as `ddhost run` makes
// it (the transcript included), and the 26 runs one after another, call log off and on.
#include <benchmark/benchmark.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/module.h"
#include "refhost/method_run.h"

namespace {

using bench::Module;
using nlohmann::json;

// A method and the script of its normal road (docs/method-runs.md); every method of the
// description, in catalogue order. An empty script answers every prompt "ok" and every
// command with response code 0.
struct Road {
  const char* method;
  const char* script;
};

constexpr Road kRoads[] = {
    {"dac_trim", "{}"},
    {"loop_test", R"({"user": ["ok", {"choose": 0}, "ok", {"choose": 4}, "ok"]})"},
    {"leave_fixed_current_mode", "{}"},
    {"scaled_dac_trim", "{}"},
    {"return_to_normal", "{}"},
    {"warning_message", "{}"},
    {"auto_loop_msg", "{}"},
    {"METHOD_abort_turn_off_calibrator", "{}"},
    {"METHOD_abort_sensor_1_trim_factory", "{}"},
    {"METHOD_abort_sensor_2_trim_factory", "{}"},
    // Both trim points, each verified at the first pass.
    {"METHOD_sensor_input_trim",
     R"({"values": {"calibrator_mode": 0}, "user": ["ok", "ok", {"choose": 0}, "ok", "ok", "ok",
         {"choose": 2}, "ok", "ok", "ok", "ok", {"choose": 0}, "ok"]})"},
    {"METHOD_sensor_trim_factory", "{}"},
    {"METHOD_change_sensor_type_conn", "{}"},
    {"METHOD_show_sensor_type_conn", "{}"},
    {"METHOD_variable_mapping", "{}"},
    {"METHOD_variable_remapping", "{}"},
    {"AM_re_read_mapping", "{}"},
    {"METHOD_configure_hot_backup", "{}"},
    {"METHOD_configure_non_pv_errors", "{}"},
    // Busy once, then one bit in each of two status bytes.
    {"self_test", R"({"device": {"48": [{"response_code": 32},
                     {"response_code": 0, "more_status": [1, 0, 0, 0, 128]}]}})"},
    {"master_reset", R"({"device": {"48": [{"response_code": 32},
                        {"response_code": 0, "more_status": [1, 0, 0, 0, 128]}]}})"},
    {"METHOD_preset_alarms", R"({"user": ["ok", {"choose": 1}, "ok", "ok", "ok"]})"},
    {"give_unit_notice", "{}"},
    {"METHOD_change_sensor_units", "{}"},
    // Two logged conditions, and the log cleared.
    {"view_log", R"({"device": {"178": [{"set": {"logged_status_2": 1, "logged_status_4": 2}}]}})"},
    {"clear_log", "{}"},
};

// A host with the whole catalogue, ready to run methods; empty (and the benchmark skipped)
// when the component cannot be loaded or a name of the table is not one of its methods.
std::unique_ptr<refhost::Host> MethodHost(benchmark::State& state, bool logging) {
  platform::ComPtr<host::IDDDataModel> model;
  if (FAILED(Module().CreateDataModel(&model))) {
    state.SkipWithError("no DDDataModel");
    return nullptr;
  }
  auto host = std::make_unique<refhost::Host>(model);
  host->EnableLog(logging);
  if (host->InitAll() != S_OK) {
    state.SkipWithError("catalogue failed");
    return nullptr;
  }
  const json dump = host->Dump();
  std::size_t methods = 0;
  for (const json& entry : dump["catalogue"]) methods += entry["kind"] == 4 ? 1 : 0;
  if (methods != std::size(kRoads)) {
    state.SkipWithError("the table does not list every method");
    return nullptr;
  }
  return host;
}

refhost::MethodScript ScriptOf(const Road& road) {
  refhost::MethodScript script;
  std::string error;
  if (!refhost::ReadMethodScript(road.script, &script, &error))
    throw std::runtime_error(std::string(road.method) + ": " + error);
  return script;
}

// Runs one road; false (and the benchmark skipped) unless the run ends with success.
bool RunRoad(benchmark::State& state, refhost::Host& host, const Road& road,
             const refhost::MethodScript& script) {
  json transcript;
  std::string error;
  if (!host.RunMethod(road.method, script, &transcript, &error) ||
      transcript["result"] != "0x00000000" || !transcript["stopped"].is_null()) {
    state.SkipWithError((std::string(road.method) + ": the normal road did not end").c_str());
    return false;
  }
  benchmark::DoNotOptimize(transcript["steps"].size());
  return true;
}

void MethodRun(benchmark::State& state, const Road& road) {
  const std::unique_ptr<refhost::Host> host = MethodHost(state, true);
  if (!host) return;
  const refhost::MethodScript script = ScriptOf(road);
  // The first run evaluates the commands the host describes its device with.
  if (!RunRoad(state, *host, road, script)) return;
  for (auto _ : state) {
    if (!RunRoad(state, *host, road, script)) break;
    host->ClearLog();
  }
}

void EveryMethodRun(benchmark::State& state) {
  const bool logging = state.range(0) != 0;
  const std::unique_ptr<refhost::Host> host = MethodHost(state, logging);
  if (!host) return;
  std::vector<refhost::MethodScript> scripts;
  for (const Road& road : kRoads) scripts.push_back(ScriptOf(road));
  if (!RunRoad(state, *host, kRoads[0], scripts[0])) return;
  bool ok = true;
  for (auto _ : state) {
    for (std::size_t k = 0; ok && k < std::size(kRoads); ++k)
      ok = RunRoad(state, *host, kRoads[k], scripts[k]);
    if (!ok) break;
    host->ClearLog();
  }
  state.SetLabel(logging ? "call log on" : "call log off");
}
BENCHMARK(EveryMethodRun)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

const bool kRegistered = [] {
  for (const Road& road : kRoads) {
    benchmark::RegisterBenchmark((std::string("MethodRun/") + road.method).c_str(), MethodRun, road)
        ->Unit(benchmark::kMicrosecond);
  }
  return true;
}();

}  // namespace
