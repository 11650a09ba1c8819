// The module's resource table, laid out at compile time and carried in the module's image.
#include "platform/resources.h"
#include "resources/icons.h"
#include "resources/type_library.h"
#include "resources/version_block.h"

namespace resources {
namespace {

using platform::LANG_EN_US;
using platform::LANG_NEUTRAL;

// The identifier of a class's default interface: its length (16) and the identifier.
constexpr std::vector<std::uint8_t> InterfaceIdResource(const platform::Guid& iid) {
  platform::ByteWriter w;
  // U32 writes the length as four bytes, so the whole resource is 20 bytes: 4 for the length, then
  // the 16 of the identifier.
  w.U32(16);
  w.Id(iid);
  return std::move(w).Result();
}

// The icon groups below state these sizes again beside the image ids. The assertions compare them
// with the real images, so a redrawn icon of another size stops the build instead of leaving a
// group entry with a wrong length.
constexpr std::uint32_t kLargeImageBytes = 744;
constexpr std::uint32_t kSmallImageBytes = 296;
static_assert(IconImage(kFactory32).size() == kLargeImageBytes);
static_assert(IconImage(kDevice32).size() == kLargeImageBytes);
static_assert(IconImage(kDevice16).size() == kSmallImageBytes);

constexpr platform::ResourceTable ModuleResources() {
  platform::ResourceTable table;
  table.Add(platform::RT_ICON, 1, LANG_EN_US, IconImage(kFactory32));
  table.Add(platform::RT_ICON, 2, LANG_EN_US, IconImage(kDevice32));
  table.Add(platform::RT_ICON, 3, LANG_EN_US, IconImage(kDevice16));
  // The last number of a group image is the RT_ICON id added above, so the two must change
  // together.
  table.Add(platform::RT_GROUP_ICON, kManufacturerIcon, LANG_EN_US,
            IconGroup({GroupImage{32, kLargeImageBytes, 1}}));
  // One icon in two sizes: image 2 at 32 pixels and image 3 at 16.
  table.Add(platform::RT_GROUP_ICON, kDeviceIcon, LANG_EN_US,
            IconGroup({GroupImage{32, kLargeImageBytes, 2}, GroupImage{16, kSmallImageBytes, 3}}));
  table.Add("TYPELIB", 1, LANG_NEUTRAL, platform::WriteTypeLib(ComponentTypeLibrary()));
  table.Add("_IID_DDDATAMODEL", 1, LANG_NEUTRAL, InterfaceIdResource(host::_DDDataModel::iid));
  table.Add("_IID_KERNELINFORMATION", 1, LANG_NEUTRAL,
            InterfaceIdResource(host::_KernelInformation::iid));
  table.Add(platform::RT_STRING, kStringBlock, LANG_EN_US, StringBlock());
  table.Add(platform::RT_VERSION, 1, LANG_EN_US, VersionBlock());
  return table;
}

}  // namespace

PLATFORM_MODULE_RESOURCES(ModuleResources)

}  // namespace resources
