/*
 * Turns an icon group resource into a picture object that can report its size and write itself out
 * as an icon file. LoadIconPicture parses the group's entries, fetches the bitmap each one refers
 * to and hands the collected images to an IconPicture. That object never changes them afterwards:
 * its getters read the first image, and SaveAsFile rebuilds headers and offsets from the whole
 * list.
 */
#include "platform/picture.h"

#include "platform/binary.h"
#include "platform/resources.h"

namespace platform {
namespace {

// Width and height stay as the raw header bytes, so a 0 is written back unchanged by SaveAsFile.
struct IconImage {
  std::uint8_t width = 0, height = 0, colours = 0;
  std::uint16_t planes = 0, bits = 0;
  std::vector<std::uint8_t> bytes;
};

std::int32_t Himetric(std::uint8_t pixels) {
  int px = pixels ? pixels : 256;  // 0 stands for 256 in icon headers
  // Adding 48, half the divisor, rounds to nearest: 32 pixels give 81328 / 96 = 847.
  return (px * 2540 + 48) / 96;
}

class IconPicture : public Implements<IconPicture, IPicture> {
 public:
  // `images` must not be empty, since the size getters call front(); LoadIconPicture ensures it by
  // refusing a count of 0.
  explicit IconPicture(std::vector<IconImage> images) : images_(std::move(images)) {}
  HRESULT get_Type(std::int16_t* out) override {
    if (!out) return E_POINTER;
    *out = PICTYPE_ICON;
    return S_OK;
  }
  HRESULT get_Width(std::int32_t* out) override {
    if (!out) return E_POINTER;
    *out = Himetric(images_.front().width);
    return S_OK;
  }
  HRESULT get_Height(std::int32_t* out) override {
    if (!out) return E_POINTER;
    *out = Himetric(images_.front().height);
    return S_OK;
  }
  // Header (reserved, type 1, count), a sixteen-byte entry per image with the file offset of
  // its bitmap, then the bitmaps.
  HRESULT SaveAsFile(std::vector<std::uint8_t>* out) override {
    if (!out) return E_POINTER;
    ByteWriter file;
    file.U16(0);
    file.U16(1);
    file.U16(static_cast<std::uint16_t>(images_.size()));
    // With two images of 744 and 296 bytes, the first bitmap starts at 6 + 32 = 38 and the second
    // at 782.
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images_.size());
    for (const IconImage& image : images_) {
      file.U8(image.width);
      file.U8(image.height);
      file.U8(image.colours);
      file.U8(0);
      file.U16(image.planes);
      file.U16(image.bits);
      file.U32(static_cast<std::uint32_t>(image.bytes.size()));
      file.U32(offset);
      offset += static_cast<std::uint32_t>(image.bytes.size());
    }
    // Same order as the entries above, or their offsets would point at the wrong bitmaps.
    for (const IconImage& image : images_) file.Bytes(image.bytes);
    *out = std::move(file).Result();
    return S_OK;
  }

 private:
  std::vector<IconImage> images_;
};

}  // namespace

HRESULT LoadIconPicture(const void* module, std::uint16_t group_id, std::uint16_t language,
                        IPicture** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  std::span<const std::uint8_t> group;
  if (HRESULT hr = FindResource(module, RT_GROUP_ICON, group_id, language, &group); FAILED(hr))
    return hr;
  ByteReader r(group);
  std::uint16_t reserved = r.U16(), type = r.U16(), count = r.U16();
  if (!r.Ok() || reserved != 0 || type != 1 || count == 0) return E_RESOURCE_DATA_NOT_FOUND;
  std::vector<IconImage> images;
  for (std::uint16_t i = 0; i < count; ++i) {
    IconImage image;
    image.width = r.U8();
    image.height = r.U8();
    image.colours = r.U8();
    r.U8();
    image.planes = r.U16();
    image.bits = r.U16();
    std::uint32_t size = r.U32();
    std::uint16_t icon_id = r.U16();
    if (!r.Ok()) return E_RESOURCE_DATA_NOT_FOUND;
    std::span<const std::uint8_t> bitmap;
    // One missing image fails the whole load, with *out still null.
    if (HRESULT hr = FindResource(module, RT_ICON, icon_id, language, &bitmap); FAILED(hr))
      return hr;
    if (bitmap.size() != size) return E_RESOURCE_DATA_NOT_FOUND;
    image.bytes.assign(bitmap.begin(), bitmap.end());
    images.push_back(std::move(image));
  }
  *out = MakeObject<IconPicture>(std::move(images)).detach();
  return S_OK;
}

}  // namespace platform
