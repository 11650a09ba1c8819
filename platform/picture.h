// The platform's picture object, made from an icon group resource.
//
// An icon group (RT_GROUP_ICON) is a six-byte header (reserved 0, type 1, image count) and a
// fourteen-byte entry per image (width, height, colour count, reserved, planes, bits per
// pixel, byte count, icon id); each image is an RT_ICON resource: a device-independent bitmap
// with a doubled height, its palette, the colour mask and the transparency mask.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/unknown.h"

namespace platform {

inline constexpr std::int16_t PICTYPE_ICON = 3;

struct IPicture : IUnknown {
  static constexpr Guid iid{
      0x7BF80980, 0xBF32, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};
  using Base = IUnknown;
  // PICTYPE_ICON for an icon.
  virtual HRESULT get_Type(std::int16_t* out) = 0;
  // Size of the picture's first image in hundredths of a millimetre (at 96 pixels per inch).
  virtual HRESULT get_Width(std::int32_t* out) = 0;
  virtual HRESULT get_Height(std::int32_t* out) = 0;
  // The picture as a file: for an icon, a standard .ico file holding every image of the group.
  virtual HRESULT SaveAsFile(std::vector<std::uint8_t>* out) = 0;

 protected:
  ~IPicture() = default;
};

// A new picture object (kind: icon) of icon group `group_id` of the module, holding a copy of
// every image of the group, so that it outlives the module. The caller gets the only reference.
HRESULT LoadIconPicture(const void* module, std::uint16_t group_id, std::uint16_t language,
                        IPicture** out);

}  // namespace platform
