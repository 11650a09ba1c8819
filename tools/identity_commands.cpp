// icon, invoke, register, unregister, registrations and create: the component's identity,
// icons, late binding and self-registration, as a host uses them.
#include <algorithm>
#include <fstream>
#include <iostream>

#include "host/component_ids.h"
#include "platform/com.h"
#include "platform/late_binding.h"
#include "platform/registration_store.h"
#include "platform/resources.h"
#include "refhost/identity.h"
#include "tools/commands.h"
#include "tools/identity.h"

namespace ddhost {
namespace {

using host::IKernelInformation;
using platform::Guid;
using platform::IPicture;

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

// Icons 100 and 101 as KernelInformation hands them over; any other group straight from the
// module's resources.
void Icon(ToolContext& ctx, const IdentityOptions& opt) {
  if (opt.icon < 0 || opt.icon > 0xFFFF)
    throw UsageError("no icon group " + std::to_string(opt.icon) +
                     " (an icon group is 0 to 65535; 100 manufacturer, 101 device)");
  ComPtr<IPicture> picture;
  if (opt.icon == 100)
    Check(NewInformation(ctx)->get_ManufacturerIcon(picture.put()), "ManufacturerIcon");
  else if (opt.icon == 101)
    Check(NewInformation(ctx)->get_DeviceIcon(picture.put()), "DeviceIcon");
  else
    Check(platform::LoadIconPicture(refhost::ModuleOf(ctx.Component()),
                                    static_cast<std::uint16_t>(opt.icon), platform::LANG_NEUTRAL,
                                    picture.put()),
          "loading icon group " + std::to_string(opt.icon));
  std::vector<std::uint8_t> bytes;
  Check(picture->SaveAsFile(&bytes), "saving the icon");
  std::ofstream out(opt.file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw ToolError("cannot write " + ForMessage(opt.file));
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
  if (found == DISP_E_UNKNOWNNAME)
    throw UsageError("no member named " + Quoted(opt.member) + " in " + opt.class_name);
  Check(found, "looking up " + opt.class_name + "." + ForMessage(opt.member));
  std::vector<refhost::Variant> args;
  for (const std::string& text : opt.args) {
    refhost::Variant value;
    if (!refhost::ParseValue(text, &value))
      throw UsageError("cannot read the argument " + Quoted(text) +
                       " (expected an integer, a number, true, false, \"text\" or TYPE:value)");
    args.push_back(value);
  }
  refhost::Variant result;
  Check(object->Invoke(id, platform::LANG_EN_US,
                       platform::DISPATCH_METHOD | platform::DISPATCH_PROPERTYGET, args, &result),
        opt.class_name + "." + ForMessage(opt.member));
  Print(result);
}

// The classes of the registration store; a store that cannot be read ends the command,
// named with the reason.
std::vector<platform::ClassRegistration> ReadStore() {
  std::vector<platform::ClassRegistration> classes;
  std::string why;
  if (FAILED(platform::ReadRegistrations(&classes, &why)))
    throw ToolError("cannot read the registration store " +
                    ForMessage(platform::RegistrationStorePath()) + ": " + why);
  return classes;
}

// How many of the component's classes the store holds.
std::size_t ComponentClassesIn(const std::vector<platform::ClassRegistration>& classes) {
  return static_cast<std::size_t>(std::count_if(classes.begin(), classes.end(), [](const auto& c) {
    return c.clsid == host::CLSID_KernelInformation || c.clsid == host::CLSID_DDDataModel;
  }));
}

void Register(ToolContext& ctx, const IdentityOptions& opt) {
  auto component = LoadComponent(opt.module.empty() ? ctx.module : opt.module);
  ReadStore();  // the module's registration would fail on it without saying why
  Check(refhost::RegisterServer(*component), "DllRegisterServer");
  std::cout << "registered " << Escaped(component->Path()) << " in "
            << Escaped(platform::RegistrationStorePath()) << "\n";
}

// Removing classes that the store does not hold is no success: it says so and fails.
void Unregister(ToolContext& ctx, const IdentityOptions& opt) {
  auto component = LoadComponent(opt.module.empty() ? ctx.module : opt.module);
  if (ComponentClassesIn(ReadStore()) == 0)
    throw ToolError("the classes of " + ForMessage(component->Path()) + " are not registered in " +
                    ForMessage(platform::RegistrationStorePath()) + "; nothing removed");
  Check(refhost::UnregisterServer(*component), "DllUnregisterServer");
  std::cout << "unregistered " << Escaped(component->Path()) << " from "
            << Escaped(platform::RegistrationStorePath()) << "\n";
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

// Creates a class by id (or by its registered name) through the registration store, as a
// host that knows nothing but the id does.
void Create(const IdentityOptions& opt) {
  const std::vector<platform::ClassRegistration> classes = ReadStore();
  Guid clsid;
  bool by_id = Guid::Parse(opt.class_name, &clsid);
  const platform::ClassRegistration* entry = nullptr;
  for (const auto& c : classes)
    if ((by_id && c.clsid == clsid) || c.name == opt.class_name ||
        c.name.ends_with("." + opt.class_name))
      entry = &c;
  if (!entry && !by_id)
    throw UsageError("no registered class named " + Quoted(opt.class_name) + " in " +
                     ForMessage(platform::RegistrationStorePath()));
  if (entry) clsid = entry->clsid;
  ComPtr<platform::IUnknown> object;
  platform::ModuleLoadError failure;
  HRESULT hr =
      platform::CreateInstance(clsid, platform::IUnknown::iid, object.put_void(), &failure);
  // A registered module that cannot be loaded is named with the reason, as --module names one.
  if (FAILED(hr) && !failure.reason.empty())
    throw ToolError(refhost::CannotLoadModule(failure.module, failure.reason));
  Check(hr, "creating " + clsid.ToString());
  std::cout << "created " << (entry ? Escaped(entry->name) : clsid.ToString()) << " from "
            << (entry ? Escaped(entry->module) : std::string("this process")) << "\n";
  ComPtr<IKernelInformation> info;
  if (SUCCEEDED(object.As(&info))) PrintIdentity(IdentityJson(info.get()), std::cout);
}

}  // namespace

void AddIdentityCommands(CLI::App& app, ToolContext& ctx) {
  auto opt = std::make_shared<IdentityOptions>();

  CLI::App* icon =
      app.add_subcommand("icon", "Write an icon group of the component as an .ico file");
  icon->add_option("ID", opt->icon, "Icon group: 100 manufacturer, 101 device")
      ->required()
      ->transform(WholeNumber());
  icon->add_option("FILE", opt->file, "The .ico file to write")
      ->required()
      ->check(NotEmpty("file name"));
  icon->callback([&ctx, opt] { Icon(ctx, *opt); });

  CLI::App* invoke = app.add_subcommand(
      "invoke", "Call a member by name through late binding (GetIDsOfNames and Invoke)");
  invoke->add_option("CLASS", opt->class_name, "KernelInformation or DDDataModel")->required();
  invoke->add_option("MEMBER", opt->member, "Member name")->required();
  invoke->add_option("ARGS", opt->args, "Arguments (integer, number, true/false, \"text\")");
  invoke->callback([&ctx, opt] { Invoke(ctx, *opt); });

  CLI::App* reg = app.add_subcommand(
      "register", "Register the module's classes in the registration store (DllRegisterServer)");
  reg->add_option("MODULE", opt->module, "The module (default: --module)")
      ->check(NotEmpty("module path"));
  reg->callback([&ctx, opt] { Register(ctx, *opt); });

  CLI::App* unreg = app.add_subcommand(
      "unregister",
      "Remove the module's classes from the registration store (DllUnregisterServer)");
  unreg->add_option("MODULE", opt->module, "The module (default: --module)")
      ->check(NotEmpty("module path"));
  unreg->callback([&ctx, opt] { Unregister(ctx, *opt); });

  app.add_subcommand("registrations", "List the classes of the registration store")->callback([] {
    Registrations();
  });

  CLI::App* create = app.add_subcommand(
      "create", "Create a class through the registration store, by class id or registered name");
  create->add_option("CLASS", opt->class_name, "{class id}, KernelInformation or DDDataModel")
      ->required();
  create->callback([opt] { Create(*opt); });
}

}  // namespace ddhost
