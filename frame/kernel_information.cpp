/*
 * Answers the host's questions about the component: names, icons, version, menu entries and server
 * location. The text and icon members go through a shared call frame that rejects a null out
 * pointer, holds a reference to the object, and turns exceptions into result codes. Most texts are
 * constants copied into the caller's string, while the server path is computed from the module on
 * each call. Late-bound calls take another way in: the four dispatch members forward to one shared
 * LateBinding, which is given the interface's member pointers.
 */
#include "frame/kernel_information.h"

#include <string_view>

#include "frame/member_frame.h"
#include "platform/late_binding.h"
#include "platform/resources.h"
#include "resources/identity.h"

namespace frame {
namespace {

using host::IKernelInformation;

// The menus that serve the host's standard menu entries, by menu id 1 to 11.
constexpr std::string_view kStdMenuEntries[] = {"upload_variables",
                                                "upload_variables",
                                                "root_menu",
                                                "__KXB__process_variables",
                                                "__KXB__process_variables",
                                                "__KXB__status_display",
                                                "",
                                                "",
                                                "",
                                                "",
                                                ""};

// Members are named by pointer, so renaming one in the interface without changing it here fails to
// compile.
constexpr platform::MemberBinding kMembers[] = {
    platform::Bind<&IKernelInformation::get_ManufacturerIcon>(),
    platform::Bind<&IKernelInformation::get_ManufacturerName>(),
    platform::Bind<&IKernelInformation::get_DeviceIcon>(),
    platform::Bind<&IKernelInformation::get_DeviceName>(),
    platform::Bind<&IKernelInformation::get_DeviceDescription>(),
    platform::Bind<&IKernelInformation::get_ExternalHelpFile>(),
    platform::Bind<&IKernelInformation::get_StdMenuEntry>(),
    platform::Bind<&IKernelInformation::get_ExtMenuEntry>(),
    platform::Bind<&IKernelInformation::GetExtMenuDescription>(),
    platform::Bind<&IKernelInformation::get_ServerPath>(),
    platform::Bind<&IKernelInformation::get_ServerName>(),
    platform::Bind<&IKernelInformation::get_GetLocalVersion>(),
};

// The local static is built once, on the first call, even if several threads arrive together. All
// objects share it, so it holds no instance; Invoke has to pass one.
const platform::LateBinding& Binding() {
  static const platform::LateBinding binding(ThisModule(), IKernelInformation::iid, kMembers);
  return binding;
}

// The call frame of a text answer: a reference to the object for the length of the call, the
// answer empty until it is computed, a failure code for lack of memory.
template <class Compute>
HRESULT TextAnswer(KernelInformation* self, std::string* out, Compute compute) {
  // Tested before anything is touched: with a null out there is nowhere to put an answer, not even
  // an empty one.
  if (!out) return E_POINTER;
  platform::ComPtr<KernelInformation> hold(self);
  out->clear();
  // A HostFailure gives its own code, lack of memory E_OUTOFMEMORY, and any other exception
  // E_UNEXPECTED.
  HRESULT hr = Guarded([&] { compute(*out); });
  // compute writes straight into the caller's string and may fail halfway, so a partial answer is
  // wiped.
  if (FAILED(hr)) out->clear();
  return hr;
}

// The lambda captures text by reference, which works because TextAnswer runs it before returning.
// The caller receives a copy.
HRESULT FixedText(KernelInformation* self, std::string* out, std::string_view text) {
  return TextAnswer(self, out, [&](std::string& answer) { answer.assign(text); });
}

// The call frame of an icon answer: as for a text, with the picture empty on failure; running
// out of memory while the picture is built is a failure code, not an exception for the host.
HRESULT IconAnswer(KernelInformation* self, platform::IPicture** out, std::uint16_t group) {
  // Same order as for a text: the pointer is tested before the picture slot is set to null.
  if (!out) return E_POINTER;
  platform::ComPtr<KernelInformation> hold(self);
  *out = nullptr;
  return Guarded(
      [&] { Check(platform::LoadIconPicture(ThisModule(), group, platform::LANG_EN_US, out)); });
}

}  // namespace

HRESULT KernelInformation::GetTypeInfoCount(std::uint32_t* count) {
  return Binding().GetTypeInfoCount(count);
}
// The locale argument is dropped here, as in GetIDsOfNames and Invoke, so answers do not vary with
// it.
HRESULT KernelInformation::GetTypeInfo(std::uint32_t index, std::uint32_t,
                                       platform::ITypeInfo** out) {
  return Binding().GetTypeInfo(index, out);
}
HRESULT KernelInformation::GetIDsOfNames(const std::string* names, std::uint32_t count,
                                         std::uint32_t, std::int32_t* dispids) {
  return Binding().GetIDsOfNames(names, count, dispids);
}
// The cast selects the IKernelInformation base of this object, the interface whose members
// kMembers binds.
HRESULT KernelInformation::Invoke(std::int32_t dispid, std::uint32_t, std::uint16_t flags,
                                  std::vector<platform::Variant>& args, platform::Variant* result) {
  return Binding().Invoke(static_cast<IKernelInformation*>(this), dispid, flags, args, result);
}

HRESULT KernelInformation::get_ManufacturerIcon(platform::IPicture** out) {
  return IconAnswer(this, out, resources::kManufacturerIcon);
}
HRESULT KernelInformation::get_ManufacturerName(std::string* out) {
  return FixedText(this, out, resources::kManufacturerName);
}
HRESULT KernelInformation::get_DeviceIcon(platform::IPicture** out) {
  return IconAnswer(this, out, resources::kDeviceIcon);
}
HRESULT KernelInformation::get_DeviceName(std::string* out) {
  return FixedText(this, out, resources::kDeviceName);
}
HRESULT KernelInformation::get_DeviceDescription(std::string* out) {
  return FixedText(this, out, resources::kDeviceDescription);
}
// The description names no help file.
HRESULT KernelInformation::get_ExternalHelpFile(std::string* out) {
  return FixedText(this, out, "");
}
HRESULT KernelInformation::get_StdMenuEntry(std::int32_t MenuId, std::string* out) {
  // Ids count from 1 and the table from 0: id 3 reads index 2, "root_menu". Ids of 0 or less, or
  // above 11, are not listed; the test also keeps the index inside the array.
  bool listed = MenuId >= 1 && MenuId <= static_cast<std::int32_t>(std::size(kStdMenuEntries));
  // Ids 7 to 11 are listed with empty names, so they answer just like an id out of range: an empty
  // string and S_OK.
  return FixedText(this, out, listed ? kStdMenuEntries[MenuId - 1] : std::string_view());
}
// The index is ignored: any value gets an empty string with S_OK, not an error.
HRESULT KernelInformation::get_ExtMenuEntry(std::int32_t, std::string* out) {
  return FixedText(this, out, "");
}
// The component has no extended menus: nothing to describe, nothing touched.
HRESULT KernelInformation::GetExtMenuDescription(std::int32_t, std::int32_t, std::int32_t,
                                                 std::int32_t) {
  platform::ComPtr<KernelInformation> hold(this);
  return S_OK;
}
HRESULT KernelInformation::get_ServerPath(std::string* out) {
  // Uses TextAnswer directly because the folder is known only at run time and the lookup can fail;
  // the caller then gets an empty string and the failure code.
  return TextAnswer(
      this, out, [](std::string& answer) { Check(platform::ModuleFolder(ThisModule(), &answer)); });
}
HRESULT KernelInformation::get_ServerName(std::string* out) {
  return FixedText(this, out, resources::kServerName);
}
HRESULT KernelInformation::get_GetLocalVersion(std::string* out) {
  return FixedText(this, out, resources::kLocalVersion);
}

}  // namespace frame
