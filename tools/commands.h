// The command groups of ddhost. Each group lives in a file of its own in tools/ and adds its
// commands to the application; BuildDdhost registers every group with one line, in the order the
// help lists their commands. A new group declares its AddXCommands(CLI::App&, ToolContext&) here.
#pragma once
#include <CLI/CLI.hpp>

#include "tools/context.h"

namespace ddhost {

// ddhost's whole application on `app`: its description, its own option (--module, into `ctx`)
// and every command group.
void BuildDdhost(CLI::App& app, ToolContext& ctx);

// No subcommand: the component's identity, the catalogue counts by kind, and a hint.
void AddOverviewCommands(CLI::App& app, ToolContext& ctx);
// dump, show ITEM, calls ITEM.
void AddItemCommands(CLI::App& app, ToolContext& ctx);
// icon, invoke.
void AddIdentityCommands(CLI::App& app, ToolContext& ctx);
// register, unregister, registrations, create: the registration store.
void AddStoreCommands(CLI::App& app, ToolContext& ctx);
// run METHOD: a scripted method run and its transcript.
void AddRunCommands(CLI::App& app, ToolContext& ctx);

}  // namespace ddhost
