// The component's public identifiers: the ids by which a host creates the component's two
// classes, the id of its type library, and the classes' default interfaces. The component
// implements them; hosts, the type library's description and tools name them from here.
#pragma once
#include "platform/guid.h"
#include "platform/unknown.h"

namespace host {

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

// The default interface of KernelInformation: a dual interface without members of its own.
struct _KernelInformation : platform::IDispatch {
  static constexpr platform::Guid iid{
      0x7A1E3C31, 0x5B4D, 0x4E61, {0x9C, 0x72, 0x77, 0x20, 0x54, 0x04, 0x01, 0x12}};
  using Base = platform::IDispatch;

 protected:
  ~_KernelInformation() = default;
};

}  // namespace host
