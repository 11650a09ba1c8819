// ddhost's application: what it says of itself, its own option and its command groups.
#include "tools/commands.h"

namespace ddhost {

void BuildDdhost(CLI::App& app, ToolContext& ctx) {
  app.description(
      "ddhost: loads the device description component as a host does and shows its catalogue, "
      "item attributes and host calls (exit 0: done, 1: the request failed, 2: the command line "
      "is not usable; errors are one line on standard error)");
  app.require_subcommand(0, 1);
  app.fallthrough();
  app.add_option("--module", ctx.module,
                 "The component module to load (default: " DD_COMPONENT_FILE
                 " in ddhost's own folder; a name without a slash: from the current folder). "
                 "It stands before the subcommand")
      ->type_name("FILE");

  // Command groups, one line each.
  AddOverviewCommands(app, ctx);
  AddItemCommands(app, ctx);
  AddIdentityCommands(app, ctx);
  AddStoreCommands(app, ctx);
  AddRunCommands(app, ctx);
}

}  // namespace ddhost
