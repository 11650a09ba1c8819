// dump, show ITEM and calls ITEM: the catalogue and item attributes as the component writes
// them into a fresh reference host.
#include <iostream>

#include "tools/commands.h"
#include "tools/identity.h"
#include "tools/render.h"

namespace ddhost {

namespace {

struct ItemOptions {
  std::string item;
  std::vector<std::string> sets;
  bool json = false;
};

void Dump(ToolContext& ctx, const ItemOptions& opt) {
  std::unique_ptr<refhost::Host> host = ctx.NewHost(opt.sets);
  host->EnableLog(false);
  // The document is printed only when it is whole: a failure leaves standard output empty.
  std::string failed;
  const HRESULT hr = host->EvaluateAll(&failed);
  Check(hr, "evaluating " + Shown(failed));
  nlohmann::json doc = host->Dump();
  doc["identity"] = IdentityJson(ctx.Component());
  std::cout << doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

void Show(ToolContext& ctx, const ItemOptions& opt) {
  std::unique_ptr<refhost::Host> host = ctx.NewHost(opt.sets);
  RequireItem(*host, opt.item);
  host->EnableLog(false);
  HRESULT hr = host->Evaluate(opt.item);
  nlohmann::json item = host->ItemJson(opt.item);
  if (opt.json)
    std::cout << item.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  else
    PrintItem(opt.item, item, std::cout);
  Check(hr, "evaluating " + Shown(opt.item));
}

void Calls(ToolContext& ctx, const ItemOptions& opt) {
  std::unique_ptr<refhost::Host> host = ctx.NewHost(opt.sets);
  RequireItem(*host, opt.item);
  host->ClearLog();
  HRESULT hr = host->Evaluate(opt.item);
  for (const std::string& line : host->Log()) std::cout << line << "\n";
  Check(hr, "evaluating " + Shown(opt.item));
}

}  // namespace

void AddItemCommands(CLI::App& app, ToolContext& ctx) {
  auto opt = std::make_shared<ItemOptions>();

  CLI::App* dump = app.add_subcommand(
      "dump", "Build the catalogue, evaluate every item and print everything written as JSON");
  AddSetOption(*dump, opt->sets);
  dump->callback([&ctx, opt] { Dump(ctx, *opt); });

  CLI::App* show = app.add_subcommand("show", "Evaluate one item and print its attributes");
  show->add_option("ITEM", opt->item, "Item name")->required();
  show->add_flag("--json", opt->json, "Print the item as in the dump");
  AddSetOption(*show, opt->sets);
  show->callback([&ctx, opt] { Show(ctx, *opt); });

  CLI::App* calls =
      app.add_subcommand("calls", "Evaluate one item and print the host calls it made, one a line");
  calls->add_option("ITEM", opt->item, "Item name")->required();
  AddSetOption(*calls, opt->sets);
  calls->callback([&ctx, opt] { Calls(ctx, *opt); });
}

}  // namespace ddhost
