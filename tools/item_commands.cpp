// dump, show ITEM and calls ITEM: the catalogue and item attributes as the component writes
// them into a fresh reference host.
#include <iostream>
#include <optional>
#include <sstream>

#include "tools/commands.h"
#include "tools/identity.h"
#include "tools/render.h"

namespace ddhost {

namespace {

struct ItemOptions {
  std::string item;
  std::vector<std::string> sets;
  bool json = false;
  int depth = 0;  // levels of a menu's tree; 0 the whole tree
};

void Dump(ToolContext& ctx, const ItemOptions& opt) {
  std::unique_ptr<refhost::Host> host = ctx.NewHost(opt.sets);
  host->EnableLog(false);
  // The document is printed only when it is whole: a failure leaves standard output empty.
  std::string failed;
  const HRESULT hr = host->EvaluateAll(&failed);
  CheckEvaluation(hr, failed, host->LastValueRead());
  nlohmann::json doc = host->Dump();
  doc["identity"] = IdentityJson(ctx.Component());
  PrintJson(doc);
}

// The item is printed only when it is whole: a failure, also of a sub-menu that the tree
// reaches, leaves standard output empty.
void Show(ToolContext& ctx, const ItemOptions& opt) {
  std::unique_ptr<refhost::Host> host = ctx.NewHost(opt.sets);
  RequireItem(*host, opt.item);
  host->EnableLog(false);
  // The first evaluation that fails, with the last value it read.
  HRESULT hr = S_OK;
  std::string failed;
  std::optional<refhost::ValueRead> read;
  const auto evaluate = [&](const std::string& name) {
    const HRESULT result = host->Evaluate(name);
    if (FAILED(result) && SUCCEEDED(hr)) {
      hr = result;
      failed = name;
      read = host->LastValueRead();
    }
    return host->ItemJson(name);
  };
  const nlohmann::json item = evaluate(opt.item);
  std::ostringstream text;
  if (opt.json) {
    text << JsonText(item, 2) << "\n";
  } else {
    // A menu's sub-menus are evaluated as the tree reaches them.
    MenuTree tree;
    tree.depth = opt.depth;
    tree.subMenu = [&](const std::string& name) -> nlohmann::json {
      return host->Find(name) ? evaluate(name) : nullptr;
    };
    PrintItem(opt.item, item, text, tree);
  }
  CheckEvaluation(hr, failed, read);
  std::cout << text.str();
}

void Calls(ToolContext& ctx, const ItemOptions& opt) {
  std::unique_ptr<refhost::Host> host = ctx.NewHost(opt.sets);
  RequireItem(*host, opt.item);
  host->ClearLog();
  HRESULT hr = host->Evaluate(opt.item);
  for (const std::string& line : host->Log()) std::cout << line << "\n";
  CheckEvaluation(hr, opt.item, host->LastValueRead());
}

}  // namespace

void AddItemCommands(CLI::App& app, ToolContext& ctx) {
  auto opt = std::make_shared<ItemOptions>();

  CLI::App* dump = app.add_subcommand(
      "dump", "Build the catalogue, evaluate every item and print everything written as JSON");
  AddSetOption(*dump, opt->sets, "before evaluation");
  dump->callback([&ctx, opt] { Dump(ctx, *opt); });

  CLI::App* show = app.add_subcommand(
      "show", "Evaluate one item and print its attributes (a menu: its whole tree of sub-menus)");
  show->add_option("ITEM", opt->item, "Item name")->required();
  show->add_flag("--json", opt->json, "Print the item as in the dump")
      ->multi_option_policy(CLI::MultiOptionPolicy::Throw);  // given twice: refused
  show->add_option("--depth", opt->depth,
                   "A menu's tree: the levels of items printed (1: the menu's own items; "
                   "default: the whole tree)")
      ->type_name("NUMBER")
      ->transform(WholeNumber(1));
  AddSetOption(*show, opt->sets, "before evaluation");
  show->callback([&ctx, opt] { Show(ctx, *opt); });

  CLI::App* calls =
      app.add_subcommand("calls", "Evaluate one item and print the host calls it made, one a line");
  calls->add_option("ITEM", opt->item, "Item name")->required();
  AddSetOption(*calls, opt->sets, "before evaluation");
  calls->callback([&ctx, opt] { Calls(ctx, *opt); });
}

}  // namespace ddhost
