// Identity of the component's classes and the bookkeeping of the module.
#pragma once
#include "platform/com.h"

namespace frame {

// Registration values shared with the host.
inline constexpr platform::Guid CLSID_DDDataModel{
    0x7A1E3C20, 0x5B4D, 0x4E61, {0x9C, 0x72, 0x77, 0x20, 0x54, 0x04, 0x01, 0x01}};
inline constexpr platform::Guid CLSID_KernelInformation{
    0x7A1E3C21, 0x5B4D, 0x4E61, {0x9C, 0x72, 0x77, 0x20, 0x54, 0x04, 0x01, 0x02}};
// The component's type library (version 1.0).
inline constexpr platform::Guid LIBID_Component{
    0x7A1E3C10, 0x5B4D, 0x4E61, {0x9C, 0x72, 0x77, 0x20, 0x54, 0x04, 0x01, 0x00}};

// The default interface of DDDataModel: a dual interface without members of its own.
struct _DDDataModel : platform::IDispatch {
  static constexpr platform::Guid iid{
      0x7A1E3C30, 0x5B4D, 0x4E61, {0x9C, 0x72, 0x77, 0x20, 0x54, 0x04, 0x01, 0x11}};
  using Base = platform::IDispatch;

 protected:
  ~_DDDataModel() = default;
};

// Live objects and server locks of this module.
platform::ModuleCounter& Module();

// An address inside this module's image, naming the module to the platform (its resources,
// its file and folder).
const void* ThisModule();

}  // namespace frame
