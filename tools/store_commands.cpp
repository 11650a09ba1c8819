// register, unregister, registrations and create: the component's self-registration in the
// registration store, and a class created through the store, as a host uses them.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "platform/com.h"
#include "platform/registration_store.h"
#include "platform/store_location.h"
#include "platform/trust/module_file.h"
#include "platform/trust/words.h"
#include "refhost/identity.h"
#include "tools/commands.h"
#include "tools/identity.h"
#include "tools/near_names.h"

namespace ddhost {
namespace {

using host::IKernelInformation;
using platform::Guid;

struct StoreOptions {
  std::string class_name;
  std::string module;
};

// The registration store's path as a message names it.
std::string StoreForMessage() {
  return PathForMessage(platform::RegistrationStorePath());
}

// Ends the command when the store answered `hr` with the reason `why`: a store that is not
// used (another user's, or one that others may write), that only its owner may change (`owned`),
// cannot be read or cannot be changed is named with the reason (where there is no store path,
// the reason says why). Another failure, or one without a reason, as `call` failed.
void CheckStore(HRESULT hr, const std::string& why, const std::string& call, bool owned = false) {
  if (SUCCEEDED(hr)) return;
  const std::string path = StoreForMessage();
  const std::string store =
      " the registration store" + (path.empty() ? "" : " " + path) + ": " + why;
  if (!why.empty() && hr == E_ACCESSDENIED && owned) throw ToolError("will not change" + store);
  if (!why.empty() && hr == E_ACCESSDENIED) throw ToolError("will not use" + store);
  if (!why.empty() && hr == REGDB_E_READREGDB) throw ToolError("cannot read" + store);
  if (!why.empty() && hr == REGDB_E_WRITEREGDB) throw ToolError("cannot change" + store);
  Check(hr, call);
}

// The classes of the registration store; a store that cannot be used ends the command.
std::vector<platform::ClassRegistration> ReadStore() {
  std::vector<platform::ClassRegistration> classes;
  std::string why;
  CheckStore(platform::ReadRegistrations(&classes, &why), why, "reading the registration store");
  return classes;
}

// The module paths of these classes, each once, joined with " and ".
std::string ModulesOf(const std::vector<platform::ClassRegistration>& classes) {
  std::vector<std::string> modules;
  for (const auto& c : classes)
    if (std::find(modules.begin(), modules.end(), c.module) == modules.end())
      modules.push_back(c.module);
  for (std::string& module : modules) module = Escaped(module);
  return Joined(modules, " and ", " and ");
}

// A change of the store, or the look before one, through the module's export, which hands back
// no more than the code: the store says why its change failed (on this thread), and the line
// names the store.
void CheckChange(HRESULT hr, const std::string& call) {
  CheckStore(hr, platform::LastStoreChangeFailure(), call, platform::LastStoreChangeNotOwner());
}

// Ends the command before any module is loaded when the store may not be changed: another
// user's store, which only its owner changes, is refused before that user's module runs, and so
// is a store that no change would take (one that is not used, or something other than a
// regular file), with the line the change itself would give. The change checks again.
void CheckStoreBeforeChange() {
  CheckChange(platform::CheckStoreChange(), "checking the registration store");
}

// Ends the command when the module's export that registers or removes its classes failed: a
// module without it is said to be no self-registering module, naming it as it was `given`;
// else as the store's change failed.
void CheckExport(HRESULT hr, const std::string& why, const std::string& verb,
                 const std::string& given, const std::string& call) {
  if (FAILED(hr) && !why.empty())
    throw ToolError("cannot " + verb + " the module " + PathForMessage(given) + ": " + why);
  CheckChange(hr, call);
}

// Where the store's path is relative: that it is read in the folder the command runs in, so that
// each folder has a store of its own by that path, and how to use one store from every folder.
// "" for an absolute path.
std::string RelativeStore() {
  const std::string path = platform::RegistrationStorePath();
  if (path.empty() || path.starts_with('/')) return {};
  std::error_code ec;
  return "its path is relative, read in the folder the command runs in (" +
         PathForMessage(std::filesystem::current_path(ec).string()) +
         "), so each folder has a store of its own by that path; give the store's full path "
         "(DD_REGISTRATION_STORE=$PWD/" +
         platform::ShellWord(path) + " in the folder that holds it)";
}

// Where the store's path was found past a variable that is set to a relative path, which counts
// as unset (XDG_CONFIG_HOME, HOME): the words after the store's path in the line of a change,
// which say so, since the user who set it would look for the store below it. "" otherwise.
std::string PassedOver() {
  const platform::StoreLocation at = platform::LocateStore();
  if (at.passed_over.empty()) return {};
  std::vector<std::string> set;
  for (const auto& [variable, value] : at.passed_over)
    set.push_back(variable + "=" + platform::ShellWord(value));
  const bool one = set.size() == 1;
  return " (" + Joined(set, ", ", " and ") +
         (one ? " is a relative path, which counts" : " are relative paths, which count") +
         " as unset: the store is below " +
         (at.variable.empty() ? "the home folder that the user database gives you" : at.variable) +
         "; give " + (one ? "it" : "one of them") + " as a full path to use the store below it)";
}

// Ends the command when the module at `module` may not be registered: its path, or a part of
// the way to it, is one that a reader of the store would refuse to load.
void CheckRegistrable(HRESULT hr, const std::string& module, const std::string& why) {
  if (hr == E_ACCESSDENIED)
    throw ToolError("will not register the module " + PathForMessage(module) +
                    " in the registration store " + StoreForMessage() + ": " + why);
}

// The store is looked at first, as its change will look at it, so that a store that may not be
// changed (another user's) is refused before any code of the module runs. The module is
// walked, checked and loaded as the store's readers will load it, its path read as the system
// reads it (a relative one from the current folder), so that what they would refuse is refused
// before any of its code runs, and the file checked is the one whose DllRegisterServer runs;
// the path it was loaded by (the walked one) is the one it registers.
void Register(ToolContext& ctx, const StoreOptions& opt) {
  const std::string given = opt.module.empty() ? ctx.module : opt.module;
  CheckStoreBeforeChange();
  if (const std::string gone = CurrentFolderGone(given, "the module's full path"); !gone.empty())
    throw ModuleNotLoaded(refhost::CannotLoadModule(given, gone));
  std::error_code ec;
  const std::string module = std::filesystem::absolute(given, ec).string();
  if (ec) throw ModuleNotLoaded(refhost::CannotLoadModule(given, ec.message()));
  void* handle = nullptr;
  std::string why, loaded_by;
  const HRESULT loaded = platform::OpenRegisteredModule(module, &handle, &why, &loaded_by);
  CheckRegistrable(loaded, module, why);
  if (FAILED(loaded)) throw NotLoaded(refhost::CannotLoadModule(given, why), given);
  std::string error;
  const auto component = refhost::Component::Loaded(loaded_by, handle, &error);
  if (!component) throw NotLoaded(error, given);
  std::string missing;
  const HRESULT hr = refhost::RegisterServer(*component, &missing);
  if (const std::string refused = platform::LastStoreChangeRefusedModule(); !refused.empty())
    CheckRegistrable(hr, refused, platform::LastStoreChangeFailure());
  CheckExport(hr, missing, "register", given, "DllRegisterServer");
  std::cout << "registered " << Escaped(component->Path()) << " in "
            << Escaped(platform::RegistrationStorePath()) << PassedOver() << "\n";
}

// Removing classes that the store does not hold is no success: it says so and fails. The
// store decides that under its lock (the module's export answers S_FALSE), so of many
// unregisters at once only the one that removed the classes succeeds. What is removed is named
// by the module path the store held then, which need not be the one given. A store that may not
// be changed is refused before the module is loaded, as `register` refuses it.
void Unregister(ToolContext& ctx, const StoreOptions& opt) {
  const std::string given = opt.module.empty() ? ctx.module : opt.module;
  CheckStoreBeforeChange();
  auto component = LoadComponent(given);
  std::string missing;
  const HRESULT hr = refhost::UnregisterServer(*component, &missing);
  CheckExport(hr, missing, "unregister", given, "DllUnregisterServer");
  if (hr == S_FALSE) {
    const std::string relative = RelativeStore();
    throw ToolError("the classes of " + PathForMessage(component->Path()) +
                    " are not registered in " + StoreForMessage() + "; nothing removed" +
                    (relative.empty() ? "" : ": " + relative));
  }
  // A module whose export does not go through this platform's store leaves no record.
  std::string removed = ModulesOf(platform::LastStoreChangeRemoved());
  if (removed.empty()) removed = Escaped(component->Path());
  std::cout << "unregistered " << removed << " from " << Escaped(platform::RegistrationStorePath())
            << PassedOver() << "\n";
}

void Registrations() {
  const std::vector<platform::ClassRegistration> classes = ReadStore();
  std::cout << Escaped(platform::RegistrationStorePath()) << ": " << classes.size() << " classes\n";
  // The ids are written anew from the ids read; the other fields are the store's own text.
  for (const auto& c : classes)
    std::cout << "  " << c.clsid.ToString() << "  " << Escaped(c.name) << "  "
              << Escaped(c.threading) << "  " << Escaped(c.module) << "  type library "
              << c.typelib.ToString() << " " << Escaped(c.typelib_version) << "\n";
}

// The names `create` takes for the store's classes, in its order: each full name, and the
// name after its last dot.
std::vector<std::string> RegisteredNames(const std::vector<platform::ClassRegistration>& classes) {
  std::vector<std::string> names;
  for (const auto& c : classes) {
    names.push_back(c.name);
    if (const std::size_t dot = c.name.rfind('.'); dot != std::string::npos)
      names.push_back(c.name.substr(dot + 1));
  }
  return names;
}

// Creates a class by id (or by its registered name) through the registration store, as a
// host that knows nothing but the id does. A class the store does not hold is named, by id as
// by name, as a name that names nothing.
void Create(const StoreOptions& opt) {
  const std::vector<platform::ClassRegistration> classes = ReadStore();
  Guid clsid;
  const bool by_id = Guid::Parse(opt.class_name, &clsid);
  const platform::ClassRegistration* entry = nullptr;
  for (const auto& c : classes)
    if ((by_id && c.clsid == clsid) || c.name == opt.class_name ||
        c.name.ends_with("." + opt.class_name))
      entry = &c;
  if (!entry) {
    const std::string listing = "to list the classes it holds: ddhost registrations";
    const std::string relative = RelativeStore();
    throw UsageError(
        "no registered class " + (by_id ? clsid.ToString() : "named " + Quoted(opt.class_name)) +
        " in " + StoreForMessage() +
        (classes.empty() ? "; it holds no class: " + (relative.empty() ? "" : relative + ", or ") +
                               "register the module first (ddhost register)"
         : by_id ? "; " + listing
                 : NearNamesOr(opt.class_name, RegisteredNames(classes), listing)));
  }
  // The entry read is the one loaded: the store is not read again.
  ComPtr<platform::IUnknown> object;
  platform::ModuleLoadError failure;
  HRESULT hr = platform::CreateRegisteredInstance(*entry, platform::IUnknown::iid,
                                                  object.put_void(), &failure);
  if (FAILED(hr) && hr == E_ACCESSDENIED && !failure.reason.empty())
    throw ToolError("will not load the module " + PathForMessage(failure.module) +
                    " that the registration store " + StoreForMessage() +
                    " names: " + failure.reason);
  // A registered module that cannot be loaded is named with the reason, as --module names one.
  if (FAILED(hr) && !failure.reason.empty())
    throw ToolError(refhost::CannotLoadModule(failure.module, failure.reason));
  Check(hr, "creating " + entry->clsid.ToString());
  std::cout << "created " << Escaped(entry->name) << " from " << Escaped(entry->module) << "\n";
  ComPtr<IKernelInformation> info;
  if (SUCCEEDED(object.As(&info))) PrintIdentity(IdentityJson(info.get()), std::cout);
}

// The footer of the store's commands: where the store is, and how to choose another.
std::string StoreFooter() {
  return "The registration store is the file $DD_REGISTRATION_STORE names; without it (unset or "
         "empty) $XDG_CONFIG_HOME/ddplatform/registrations, else "
         "~/.config/ddplatform/registrations (a relative XDG_CONFIG_HOME or HOME counts as "
         "unset; without HOME, your home folder is the one the user database gives). Here: " +
         (platform::RegistrationStorePath().empty() ? "none (" + platform::NoStoreLocated() + ")"
                                                    : Escaped(platform::RegistrationStorePath())) +
         ". It is used only when you or root own it and no one else may write it, and every "
         "folder and link on the way to it is yours or root's (a folder that all may write only "
         "when sticky), as it names modules that run as you; the modules it names are held to "
         "the same rule, by their full paths. Only its owner changes it (register, unregister). "
         "To use another store, set DD_REGISTRATION_STORE "
         "(DD_REGISTRATION_STORE=$HOME/dd-try/registrations ddhost registrations).";
}

}  // namespace

void AddStoreCommands(CLI::App& app, ToolContext& ctx) {
  auto opt = std::make_shared<StoreOptions>();

  CLI::App* reg = app.add_subcommand(
      "register", "Register the module's classes in the registration store (DllRegisterServer)");
  reg->add_option("MODULE", opt->module, "The module (default: --module)")
      ->check(NotEmpty("module path"));
  reg->footer(StoreFooter);
  reg->callback([&ctx, opt] { Register(ctx, *opt); });

  CLI::App* unreg = app.add_subcommand(
      "unregister",
      "Remove the module's classes from the registration store (DllUnregisterServer)");
  unreg->add_option("MODULE", opt->module, "The module (default: --module)")
      ->check(NotEmpty("module path"));
  unreg->footer(StoreFooter);
  unreg->callback([&ctx, opt] { Unregister(ctx, *opt); });

  CLI::App* registrations =
      app.add_subcommand("registrations", "List the classes of the registration store");
  registrations->footer(StoreFooter);
  registrations->callback([] { Registrations(); });

  CLI::App* create = app.add_subcommand(
      "create", "Create a class through the registration store, by class id or registered name");
  create->add_option("CLASS", opt->class_name, "{class id}, KernelInformation or DDDataModel")
      ->required();
  create->footer(StoreFooter);
  create->callback([opt] { Create(*opt); });
}

}  // namespace ddhost
