// icon, invoke, register, unregister, registrations and create: the component's identity,
// icons, late binding and self-registration, as a host uses them.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string_view>

#include "host/component_ids.h"
#include "platform/com.h"
#include "platform/late_binding.h"
#include "platform/registration_store.h"
#include "platform/resources.h"
#include "refhost/identity.h"
#include "tools/commands.h"
#include "tools/identity.h"
#include "tools/near_names.h"

namespace ddhost {
namespace {

using host::IKernelInformation;
using platform::Guid;
using platform::IPicture;

// The module's icon groups, as the help names them, and as a message that refuses a group.
constexpr std::string_view kIconGroups = "100 the manufacturer's, 101 the device's";
std::string IconGroupsAre() {
  return "the icon groups are " + std::string(kIconGroups);
}

struct IdentityOptions {
  int icon = 0;
  std::string file;
  std::string class_name;
  std::string member;
  std::vector<std::string> args;
  std::string module;
};

ComPtr<IKernelInformation> NewInformation(ToolContext& ctx) {
  ComPtr<IKernelInformation> info;
  Check(refhost::CreateKernelInformation(ctx.Component(), &info), "creating KernelInformation");
  return info;
}

// A usage error for an icon group that the module does not have, naming those it has.
[[noreturn]] void NoIconGroup(int group) {
  throw UsageError("no icon group " + std::to_string(group) + " (" + IconGroupsAre() + ")");
}

// Writes `bytes` to the file at `path`; a ToolError with the system's reason when it cannot.
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  int error = file ? 0 : errno;
  if (file) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) error = errno;
    if (std::fclose(file) != 0 && error == 0) error = errno;
  }
  if (file && error == 0) return;
  throw ToolError("cannot write " + PathForMessage(path) + ": " +
                  std::strerror(error != 0 ? error : EIO));
}

// The FILE that stands for standard output.
constexpr std::string_view kStandardOutput = "-";

// Icons 100 and 101 as KernelInformation hands them over; any other group straight from the
// module's resources. To standard output for FILE "-", where that is no terminal.
void Icon(ToolContext& ctx, const IdentityOptions& opt) {
  const bool standard = opt.file == kStandardOutput;
  if (standard && isatty(STDOUT_FILENO))
    throw UsageError(
        "standard output is a terminal, which cannot show an icon: send it to a file "
        "or a pipe (ddhost icon " +
        std::to_string(opt.icon) + " - > icon.ico) or give the file's name");
  if (opt.icon < 0 || opt.icon > 0xFFFF) NoIconGroup(opt.icon);
  ComPtr<IPicture> picture;
  if (opt.icon == 100) {
    Check(NewInformation(ctx)->get_ManufacturerIcon(picture.put()), "ManufacturerIcon");
  } else if (opt.icon == 101) {
    Check(NewInformation(ctx)->get_DeviceIcon(picture.put()), "DeviceIcon");
  } else {
    const HRESULT hr = platform::LoadIconPicture(refhost::ModuleOf(ctx.Component()),
                                                 static_cast<std::uint16_t>(opt.icon),
                                                 platform::LANG_NEUTRAL, picture.put());
    if (hr == E_RESOURCE_NAME_NOT_FOUND) NoIconGroup(opt.icon);
    Check(hr, "loading icon group " + std::to_string(opt.icon));
  }
  std::vector<std::uint8_t> bytes;
  Check(picture->SaveAsFile(&bytes), "saving the icon");
  if (standard) {
    std::cout.write(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<std::streamsize>(bytes.size()));
    return;
  }
  WriteFile(opt.file, bytes);
  std::cout << "wrote " << Escaped(opt.file) << " (" << bytes.size() << " bytes)\n";
}

ComPtr<platform::IDispatch> NewDispatch(ToolContext& ctx, const std::string& name) {
  if (name == "KernelInformation") return ComPtr<platform::IDispatch>(NewInformation(ctx).get());
  if (name == "DDDataModel") {
    ComPtr<host::IDDDataModel> model;
    Check(ctx.Component().CreateDataModel(&model), "creating DDDataModel");
    return ComPtr<platform::IDispatch>(static_cast<platform::IDispatch*>(model.get()));
  }
  throw UsageError("no class named " + Quoted(name) + " (KernelInformation or DDDataModel)");
}

// The names of the members that the class's type description lists, in its order, each once.
std::vector<std::string> MemberNames(platform::IDispatch& object) {
  std::vector<std::string> names;
  ComPtr<platform::ITypeInfo> info;
  platform::TypeAttr attr;
  if (FAILED(object.GetTypeInfo(0, platform::LANG_EN_US, info.put())) || !info ||
      FAILED(info->GetTypeAttr(&attr)))
    return names;
  for (std::uint32_t i = 0; i < attr.funcs; ++i) {
    platform::FuncDesc member;
    if (SUCCEEDED(info->GetFuncDesc(i, &member)) &&
        std::find(names.begin(), names.end(), member.name) == names.end())
      names.push_back(member.name);
  }
  return names;
}

void Print(const refhost::Variant& value) {
  switch (value.type()) {
    case platform::VarType::Empty:
      break;
    case platform::VarType::BStr:
      std::cout << Escaped(value.AsStr()) << "\n";
      break;
    default:
      std::cout << value.ToString() << "\n";
      break;
  }
}

// Late binding by name, as a script host calls: the member's id by name (a name the class does
// not know is a usage error), then the call with the arguments parsed like --set values.
void Invoke(ToolContext& ctx, const IdentityOptions& opt) {
  ComPtr<platform::IDispatch> object = NewDispatch(ctx, opt.class_name);
  std::int32_t id = platform::DISPID_UNKNOWN;
  const HRESULT found = object->GetIDsOfNames(&opt.member, 1, platform::LANG_EN_US, &id);
  if (found == DISP_E_UNKNOWNNAME) {
    const std::vector<std::string> members = MemberNames(*object);
    throw UsageError(
        "no member named " + Quoted(opt.member) + " in " + opt.class_name +
        NearNamesOr(opt.member, members,
                    "the members of " + opt.class_name + " are " + Joined(members, ", ", ", ")));
  }
  Check(found, "looking up " + opt.class_name + "." + ForMessage(opt.member));
  std::vector<refhost::Variant> args;
  for (const std::string& text : opt.args) {
    refhost::Variant value;
    if (!refhost::ParseValue(text, &value))
      throw UsageError("cannot read the argument " + Quoted(text) + " (" +
                       std::string(refhost::kNoValueForm) + ")");
    args.push_back(value);
  }
  refhost::Variant result;
  Check(object->Invoke(id, platform::LANG_EN_US,
                       platform::DISPATCH_METHOD | platform::DISPATCH_PROPERTYGET, args, &result),
        opt.class_name + "." + ForMessage(opt.member));
  Print(result);
}

// The registration store's path as a message names it.
std::string StoreForMessage() {
  return PathForMessage(platform::RegistrationStorePath());
}

// The classes of the registration store; a store that cannot be read ends the command,
// named with the reason.
std::vector<platform::ClassRegistration> ReadStore() {
  std::vector<platform::ClassRegistration> classes;
  std::string why;
  if (FAILED(platform::ReadRegistrations(&classes, &why)))
    throw ToolError("cannot read the registration store " + StoreForMessage() + ": " + why);
  return classes;
}

// The module paths the store holds the component's classes under (found by class id, whatever
// module registered them), each once, joined with " and ".
std::string ComponentModulesIn(const std::vector<platform::ClassRegistration>& classes) {
  std::vector<std::string> modules;
  for (const auto& c : classes)
    if ((c.clsid == host::CLSID_KernelInformation || c.clsid == host::CLSID_DDDataModel) &&
        std::find(modules.begin(), modules.end(), c.module) == modules.end())
      modules.push_back(c.module);
  for (std::string& module : modules) module = Escaped(module);
  return Joined(modules, " and ", " and ");
}

// A change of the store through the module's export, which hands back no more than the code:
// the store says why its change failed (on this thread), and the line names the store.
void CheckStoreChange(HRESULT hr, const std::string& call) {
  const std::string why = platform::LastStoreChangeFailure();
  if (hr == REGDB_E_READREGDB && !why.empty())
    throw ToolError("cannot read the registration store " + StoreForMessage() + ": " + why);
  if (hr == REGDB_E_WRITEREGDB && !why.empty())
    throw ToolError("cannot change the registration store " + StoreForMessage() + ": " + why);
  Check(hr, call);
}

void Register(ToolContext& ctx, const IdentityOptions& opt) {
  auto component = LoadComponent(opt.module.empty() ? ctx.module : opt.module);
  CheckStoreChange(refhost::RegisterServer(*component), "DllRegisterServer");
  std::cout << "registered " << Escaped(component->Path()) << " in "
            << Escaped(platform::RegistrationStorePath()) << "\n";
}

// Removing classes that the store does not hold is no success: it says so and fails. What is
// removed is named by the module path the store held, which need not be the one given.
void Unregister(ToolContext& ctx, const IdentityOptions& opt) {
  auto component = LoadComponent(opt.module.empty() ? ctx.module : opt.module);
  const std::string held = ComponentModulesIn(ReadStore());
  if (held.empty())
    throw ToolError("the classes of " + PathForMessage(component->Path()) +
                    " are not registered in " + StoreForMessage() + "; nothing removed");
  CheckStoreChange(refhost::UnregisterServer(*component), "DllUnregisterServer");
  std::cout << "unregistered " << held << " from " << Escaped(platform::RegistrationStorePath())
            << "\n";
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
void Create(const IdentityOptions& opt) {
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
    throw UsageError(
        "no registered class " + (by_id ? clsid.ToString() : "named " + Quoted(opt.class_name)) +
        " in " + StoreForMessage() +
        (classes.empty() ? "; it holds no class: register the module first (ddhost register)"
         : by_id         ? "; " + listing
                         : NearNamesOr(opt.class_name, RegisteredNames(classes), listing)));
  }
  ComPtr<platform::IUnknown> object;
  platform::ModuleLoadError failure;
  HRESULT hr =
      platform::CreateInstance(entry->clsid, platform::IUnknown::iid, object.put_void(), &failure);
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
  return "The registration store is the file $DD_REGISTRATION_STORE names; without it "
         "$XDG_CONFIG_HOME/ddplatform/registrations, else ~/.config/ddplatform/registrations. "
         "Here: " +
         Escaped(platform::RegistrationStorePath()) +
         ". To use another store, set DD_REGISTRATION_STORE (DD_REGISTRATION_STORE=/tmp/dd-store "
         "ddhost registrations).";
}

}  // namespace

void AddIdentityCommands(CLI::App& app, ToolContext& ctx) {
  auto opt = std::make_shared<IdentityOptions>();

  CLI::App* icon =
      app.add_subcommand("icon", "Write an icon group of the component as an .ico file");
  icon->add_option("ID", opt->icon, "Icon group: " + std::string(kIconGroups))
      ->required()
      ->transform(WholeNumber(std::nullopt, IconGroupsAre()));
  icon->add_option("FILE", opt->file,
                   "The .ico file to write; - writes the icon to standard output, unless that is "
                   "a terminal (a file named - is ./-)")
      ->required()
      ->check(NotEmpty("file name"));
  icon->callback([&ctx, opt] { Icon(ctx, *opt); });

  CLI::App* invoke = app.add_subcommand(
      "invoke", "Call a member by name through late binding (GetIDsOfNames and Invoke)");
  invoke->add_option("CLASS", opt->class_name, "KernelInformation or DDDataModel")->required();
  invoke
      ->add_option("MEMBER", opt->member,
                   "Member name, matched whatever its case, as late binding matches it")
      ->required();
  invoke->add_option(
      "ARGS", opt->args,
      "The member's arguments, each " + std::string(kValueForms) + ", read as --set reads a VALUE");
  invoke->callback([&ctx, opt] { Invoke(ctx, *opt); });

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
