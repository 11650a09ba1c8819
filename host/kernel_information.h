// IKernelInformation: the interface through which the host learns who the component is.
// A dual interface: the four dispatch members come first, then these twelve in this order.
#pragma once
#include <cstdint>
#include <string>

#include "platform/picture.h"
#include "platform/unknown.h"

namespace host {

// The host library that defines IKernelInformation and IDDDataModel (version 1.0).
inline constexpr platform::Guid LIBID_HostLibrary =
    platform::Guid::FromName("library DIREdazEvuza");

struct IKernelInformation : platform::IDispatch {
  PLATFORM_INTERFACE_ID(IKernelInformation)
  using Base = platform::IDispatch;
  virtual HRESULT get_ManufacturerIcon(platform::IPicture** out) = 0;
  virtual HRESULT get_ManufacturerName(std::string* out) = 0;
  virtual HRESULT get_DeviceIcon(platform::IPicture** out) = 0;
  virtual HRESULT get_DeviceName(std::string* out) = 0;
  virtual HRESULT get_DeviceDescription(std::string* out) = 0;
  virtual HRESULT get_ExternalHelpFile(std::string* out) = 0;
  virtual HRESULT get_StdMenuEntry(std::int32_t MenuId, std::string* out) = 0;
  virtual HRESULT get_ExtMenuEntry(std::int32_t Index, std::string* out) = 0;
  virtual HRESULT GetExtMenuDescription(std::int32_t Index, std::int32_t ApplicationID,
                                        std::int32_t Name, std::int32_t Description) = 0;
  virtual HRESULT get_ServerPath(std::string* out) = 0;
  virtual HRESULT get_ServerName(std::string* out) = 0;
  virtual HRESULT get_GetLocalVersion(std::string* out) = 0;

 protected:
  ~IKernelInformation() = default;
};

}  // namespace host
