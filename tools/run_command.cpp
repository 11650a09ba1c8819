// run METHOD: one method run on the reference host with a scripted user and device; the
// transcript as JSON (docs/method-runs.md).
#include <filesystem>
#include <system_error>
#include <utility>

#include "refhost/method_run.h"
#include "tools/commands.h"
#include "tools/render.h"

namespace ddhost {

namespace {

struct RunOptions {
  std::string method;
  std::string script;
  std::vector<std::string> sets;
  std::string language;
};

// The script, with the --set values after its own values and --language over its language.
// Every refusal of the script's content names the file and the place: "the script FILE: PLACE:
// why"; one of a --set names the --set.
refhost::MethodScript ReadScript(const RunOptions& opt, refhost::Host& host) {
  refhost::MethodScript script;
  if (!opt.script.empty()) {
    if (const std::string gone = CurrentFolderGone(opt.script, "the script's full path");
        !gone.empty())
      throw UsageError("cannot read the script " + PathForMessage(opt.script) + ": " + gone);
    // A pipe or a FIFO is read as it comes, like a file; a folder is none.
    std::error_code ec;
    if (std::filesystem::is_directory(opt.script, ec))
      throw UsageError("cannot read the script " + PathForMessage(opt.script) +
                       ": it is a directory");
    std::string error;
    const refhost::ScriptFile read = refhost::ReadMethodScriptFile(opt.script, &script, &error);
    if (read == refhost::ScriptFile::Unreadable)
      throw UsageError("cannot read the script " + PathForMessage(opt.script) + ": " + error);
    if (read == refhost::ScriptFile::Unusable || !host.CheckScriptAgainstHost(script, &error))
      throw UsageError("the script " + PathForMessage(opt.script) + ": " + OneLine(error));
  }
  for (const std::string& set : opt.sets) script.values.push_back(ParseSet(host, set));
  if (!opt.language.empty()) script.language = opt.language;
  return script;
}

void Run(ToolContext& ctx, const RunOptions& opt) {
  std::unique_ptr<refhost::Host> host = ctx.NewHost({});
  refhost::MethodScript script = ReadScript(opt, *host);
  RequireItem(*host, opt.method, host::Int(host::ReferenceKind::Method));
  nlohmann::json transcript;
  std::string error;
  if (!host->RunMethod(opt.method, std::move(script), &transcript, &error))
    throw UsageError(OneLine(error));
  PrintJson(refhost::TranscriptInOrder(transcript));
  HRESULT hr = S_OK;
  platform::ParseResult(transcript["result"].get<std::string>(), &hr);
  // A failed run names the failure and, when the host stopped the run, why.
  const nlohmann::json& stopped = transcript["stopped"];
  Check(hr, opt.method, stopped.is_string() ? stopped.get<std::string>() : std::string());
}

}  // namespace

void AddRunCommands(CLI::App& app, ToolContext& ctx) {
  auto opt = std::make_shared<RunOptions>();
  CLI::App* run = app.add_subcommand(
      "run",
      "Run a method with a scripted user and device; print the transcript of the run as JSON "
      "(exit 0: the method returned success; 1: it returned a failure, as it does when the "
      "script runs out of answers, an answer does not fit its prompt, the run passes 10,000 "
      "context calls or a planned fault strikes; the transcript is printed all the same, and its "
      "\"stopped\" says why the host ended the run; 2: the arguments or the script cannot be "
      "used, and nothing runs)");
  run->footer(
      "Writing a script and reading the transcript: docs/method-runs.md. Example scripts, named "
      "after the method they run: examples/ (README lists each with its command).");
  run->add_option("METHOD", opt->method, "Method name")->required();
  run->add_option("--script", opt->script,
                  "The script (JSON): user answers, device replies, values, abort list, faults; "
                  "without one every prompt is answered \"ok\" and every command answers 0")
      ->type_name("FILE");
  AddSetOption(*run, opt->sets, "before the method runs");
  run->add_option("--language", opt->language,
                  "The language LocalizeText answers in: en, fr, de or kt (wins over the "
                  "script's)")
      ->type_name("LANGUAGE")
      ->check(OneOf({"en", "fr", "de", "kt"}));
  run->callback([&ctx, opt] { Run(ctx, *opt); });
}

}  // namespace ddhost
