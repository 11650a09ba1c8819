// The command groups of ddhost. Each group lives in its own file and adds its commands to the
// application; main registers every group with one line. A new group declares its
// AddXCommands(CLI::App&, ToolContext&) in a header of its own, which main includes.
#pragma once
#include <CLI/CLI.hpp>

#include "tools/context.h"

namespace ddhost {

// No subcommand: the component's identity, the catalogue counts by kind, and a hint.
void AddOverviewCommands(CLI::App& app, ToolContext& ctx);
// dump, show ITEM, calls ITEM.
void AddItemCommands(CLI::App& app, ToolContext& ctx);
// icon, invoke, register, unregister, registrations, create.
void AddIdentityCommands(CLI::App& app, ToolContext& ctx);
// run METHOD: a scripted method run and its transcript.
void AddRunCommands(CLI::App& app, ToolContext& ctx);

}  // namespace ddhost
