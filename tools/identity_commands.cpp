// icon and invoke: the component's icons and late binding, as a host uses them.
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
}

}  // namespace ddhost
