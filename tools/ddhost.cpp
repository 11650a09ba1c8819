// ddhost: the component on the reference host, from the command line.
#include <iostream>

#include "tools/command_line.h"
#include "tools/commands.h"
#include "tools/streams.h"
#include "tools/watch.h"

namespace {

// Parses the command line and carries out the command; its exit status. A command that fails
// says so in one line on standard error.
int Run(int argc, char** argv) {
  CLI::App app;
  ddhost::ToolContext ctx;
  ddhost::BuildDdhost(app, ctx);
  ddhost::CommandLine line(app);
  try {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    line.Parse(argc > 0 ? argv[0] : "ddhost", args);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help
    std::cerr << "ddhost: " << line.Line(e) << "\n";
    return ddhost::kUsage;
  } catch (const std::exception& e) {
    // ToolError, and anything else a command meets: one line, never an abort, after what the
    // command printed.
    ddhost::WriteOutput();
    std::cerr << "ddhost: " << ddhost::OneLine(e.what()) << "\n";
    const auto* tool = dynamic_cast<const ddhost::ToolError*>(&e);
    return tool ? tool->status : ddhost::kFailed;
  }
  return 0;
}

// The command has finished with `status`, all it printed written: the watching process passes
// that status on.
int Finished(int status) {
  ddhost::CommandFinished(status);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  ddhost::HoldStandardStreams();
  ddhost::RunCommandInChild();  // the process started here ends as the command's process ended
  const int status = Run(argc, argv);
  // A command that failed has said why; one that did not fails when its output was lost.
  const std::string lost = ddhost::WriteOutput();
  if (status != 0 || lost.empty()) return Finished(status);
  std::cerr << "ddhost: " << ddhost::OneLine("writing standard output failed: " + lost) << "\n";
  return Finished(ddhost::kFailed);
}
