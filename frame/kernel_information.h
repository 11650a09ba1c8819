// KernelInformation: the class that tells the host who the component is. Every answer is fixed
// in the component or read from its own module; the class keeps nothing between calls.
#pragma once
#include "frame/component.h"
#include "host/kernel_information.h"

namespace frame {

using host::_KernelInformation;

class KernelInformation
    : public platform::Implements<KernelInformation, _KernelInformation, host::IKernelInformation> {
 public:
  explicit KernelInformation(platform::ModuleCounter& module) : module_ref_(module) {}

  // dispatch members (late binding through the type library)
  HRESULT GetTypeInfoCount(std::uint32_t* count) override;
  HRESULT GetTypeInfo(std::uint32_t index, std::uint32_t lcid, platform::ITypeInfo** out) override;
  HRESULT GetIDsOfNames(const std::string* names, std::uint32_t count, std::uint32_t lcid,
                        std::int32_t* dispids) override;
  HRESULT Invoke(std::int32_t dispid, std::uint32_t lcid, std::uint16_t flags,
                 std::vector<platform::Variant>& args, platform::Variant* result) override;

  HRESULT get_ManufacturerIcon(platform::IPicture** out) override;
  HRESULT get_ManufacturerName(std::string* out) override;
  HRESULT get_DeviceIcon(platform::IPicture** out) override;
  HRESULT get_DeviceName(std::string* out) override;
  HRESULT get_DeviceDescription(std::string* out) override;
  HRESULT get_ExternalHelpFile(std::string* out) override;
  HRESULT get_StdMenuEntry(std::int32_t MenuId, std::string* out) override;
  HRESULT get_ExtMenuEntry(std::int32_t Index, std::string* out) override;
  HRESULT GetExtMenuDescription(std::int32_t Index, std::int32_t ApplicationID, std::int32_t Name,
                                std::int32_t Description) override;
  HRESULT get_ServerPath(std::string* out) override;
  HRESULT get_ServerName(std::string* out) override;
  HRESULT get_GetLocalVersion(std::string* out) override;

 private:
  platform::ModuleReference module_ref_;
};

}  // namespace frame
