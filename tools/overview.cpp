// The default output: who the component is and what its catalogue holds.
#include <iomanip>
#include <iostream>
#include <map>

#include "tools/commands.h"
#include "tools/identity.h"
#include "tools/render.h"

namespace ddhost {

namespace {

void PrintOverview(ToolContext& ctx) {
  PrintIdentity(ctx.Component(), std::cout);
  // No item is evaluated here: the counts need just the kinds in a new host's dump.
  std::unique_ptr<refhost::Host> host = ctx.NewHost({});
  const nlohmann::json catalogue = host->Dump()["catalogue"];
  std::map<int, int> counts;
  // Kinds 0 to 9 start at zero, so that a kind without items still gets its line.
  for (int kind = 0; kind <= 9; ++kind) counts[kind] = 0;
  // An entry without a kind is counted under -1, which the ordered map lists first.
  for (const auto& entry : catalogue) ++counts[entry.value("kind", -1)];
  std::cout << "\nCatalogue: " << catalogue.size() << " items\n";
  for (const auto& [kind, count] : counts)
    std::cout << "  " << std::setw(4) << count << "  " << KindName(kind) << " (kind " << kind
              << ")\n";
  std::cout << "\nOne item: ddhost show NAME (--json for the dump's form), its host calls: "
               "ddhost calls NAME; everything: ddhost dump\n";
}

}  // namespace

void AddOverviewCommands(CLI::App& app, ToolContext& ctx) {
  // CLI11 runs the app's own callback after a subcommand too, hence the test that none was given.
  app.callback([&app, &ctx] {
    if (app.get_subcommands().empty()) PrintOverview(ctx);
  });
}

}  // namespace ddhost
