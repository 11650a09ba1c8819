// ddhost: the component on the reference host, from the command line.
#include <iostream>

#include "tools/commands.h"

int main(int argc, char** argv) {
  CLI::App app{
      "ddhost: loads the device description component as a host does and shows its catalogue, "
      "item attributes and host calls"};
  app.require_subcommand(0, 1);
  app.fallthrough();
  ddhost::ToolContext ctx;
  app.add_option("--module", ctx.module, "The component module to load")->capture_default_str();

  // Command groups, one line each.
  ddhost::AddOverviewCommands(app, ctx);
  ddhost::AddItemCommands(app, ctx);
  ddhost::AddIdentityCommands(app, ctx);
  ddhost::AddRunCommands(app, ctx);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // run refuses unusable arguments as it refuses an unusable script: one line, exit 2.
    if (e.get_exit_code() != 0 && app.got_subcommand("run")) {
      std::cerr << "ddhost: run: " << e.what() << "\n";
      return 2;
    }
    return app.exit(e);
  } catch (const std::exception& e) {
    // ToolError, and anything else a command meets: one line, never an abort.
    std::cout.flush();
    std::cerr << "ddhost: " << e.what() << "\n";
    const auto* tool = dynamic_cast<const ddhost::ToolError*>(&e);
    return tool ? tool->status : 1;
  }
  return 0;
}
