/*
 * Collects the component's answers about itself into one JSON object and renders that object as
 * readable lines. The overloads that take a component create a KernelInformation or build on the
 * one that does; the others work on an interface or JSON already at hand. Text and Entry make each
 * member call and pass its result to Check, so the first failing call throws ToolError and no
 * partial object is returned.
 */
#include "tools/identity.h"

#include <string>

#include "refhost/identity.h"
#include "tools/context.h"

namespace ddhost {
namespace {

using host::IKernelInformation;

// The highest menu id shown: one beyond the standard menu table.
constexpr int kLastMenuId = 12;

// The member pointer picks the getter and `member` only names it in the error, so the two must be
// kept in step by hand: a failure reads "KernelInformation.DeviceName failed: ...".
std::string Text(IKernelInformation* info, const char* member,
                 HRESULT (IKernelInformation::*get)(std::string*)) {
  std::string answer;
  Check((info->*get)(&answer), std::string("KernelInformation.") + member);
  return answer;
}

// As Text, for getters that take an id; the error includes it, as in
// "KernelInformation.StdMenuEntry(12) failed: ...".
std::string Entry(IKernelInformation* info, const char* member,
                  HRESULT (IKernelInformation::*get)(std::int32_t, std::string*), std::int32_t id) {
  std::string answer;
  Check((info->*get)(id, &answer),
        std::string("KernelInformation.") + member + "(" + std::to_string(id) + ")");
  return answer;
}

}  // namespace

nlohmann::json IdentityJson(IKernelInformation* info) {
  nlohmann::json identity;
  identity["ManufacturerName"] =
      Text(info, "ManufacturerName", &IKernelInformation::get_ManufacturerName);
  identity["DeviceName"] = Text(info, "DeviceName", &IKernelInformation::get_DeviceName);
  identity["DeviceDescription"] =
      Text(info, "DeviceDescription", &IKernelInformation::get_DeviceDescription);
  identity["ExternalHelpFile"] =
      Text(info, "ExternalHelpFile", &IKernelInformation::get_ExternalHelpFile);
  identity["ServerName"] = Text(info, "ServerName", &IKernelInformation::get_ServerName);
  identity["ServerPath"] = Text(info, "ServerPath", &IKernelInformation::get_ServerPath);
  identity["GetLocalVersion"] =
      Text(info, "GetLocalVersion", &IKernelInformation::get_GetLocalVersion);
  nlohmann::json menus = nlohmann::json::object();
  // The bound is inclusive, so ids 0 to 12 are asked, and an id that fails ends the whole
  // collection.
  for (int id = 0; id <= kLastMenuId; ++id)
    menus[std::to_string(id)] =
        Entry(info, "StdMenuEntry", &IKernelInformation::get_StdMenuEntry, id);
  identity["StdMenuEntry"] = menus;
  // The nested braces make an object with the key "0", not an array.
  identity["ExtMenuEntry"] = {
      {"0", Entry(info, "ExtMenuEntry", &IKernelInformation::get_ExtMenuEntry, 0)}};
  return identity;
}

nlohmann::json IdentityJson(const refhost::Component& component) {
  ComPtr<IKernelInformation> info;
  HRESULT hr = refhost::CreateKernelInformation(component, &info);
  // A null pointer is refused even where hr reports success, since the getters are called through
  // it.
  if (FAILED(hr) || !info)
    throw ToolError("the module " + PathForMessage(component.Path()) +
                    " could not create KernelInformation: " + platform::DescribeResult(hr));
  return IdentityJson(info.get());
}

// The answers are escaped as any text ddhost repeats: a module from the store, or one in a
// folder of any name, answers with texts that its own build did not choose.
void PrintIdentity(const nlohmann::json& identity, std::ostream& out) {
  // A missing key reads as empty text.
  auto text = [&](const char* key) { return Escaped(identity.value(key, std::string())); };
  out << "Manufacturer:   " << text("ManufacturerName") << "\n"
      << "Device:         " << text("DeviceName") << " (" << text("DeviceDescription") << ")\n"
      << "Server:         " << text("ServerName") << " in " << text("ServerPath") << "\n"
      << "Version:        \"" << text("GetLocalVersion") << "\"\n"
      << "Help file:      "
      << (text("ExternalHelpFile").empty() ? "(none)" : text("ExternalHelpFile")) << "\n"
      << "Standard menus:";
  const nlohmann::json menus = identity.value("StdMenuEntry", nlohmann::json::object());
  // Keys are strings and sort as text, so 10, 11 and 12 come before 2. Entries with an empty name
  // are left out.
  for (const auto& [id, name] : menus.items())
    if (!name.get<std::string>().empty())
      out << " " << id << "=" << Escaped(name.get<std::string>());
  out << "\n";
}

void PrintIdentity(const refhost::Component& component, std::ostream& out) {
  // Written before the component is asked, so the module's path is already in `out` if
  // IdentityJson throws.
  out << "Module:         " << Escaped(component.Path()) << "\n";
  PrintIdentity(IdentityJson(component), out);
}

}  // namespace ddhost
