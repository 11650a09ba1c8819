// The module's resources, read as a host reads them: by type, id and language.
#include "platform/resources.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixture.h"
#include "frame/component.h"
#include "frame/kernel_information.h"
#include "module_copy.h"
#include "platform/binary.h"
#include "refhost/identity.h"

namespace {

using platform::ByteReader;
using platform::FindResource;
using platform::LANG_EN_US;
using platform::LANG_NEUTRAL;

// Looks up the built module's resources through FindResource and LoadString and decodes their
// bytes field by field with ByteReader. ModuleHandle supplies the module for the lookups and
// Resource returns a copy of the bytes found, which the tests compare with sizes and values worked
// out by hand. Version data is first turned into a tree by ReadNode, which calls itself for each
// child block. The last tests cover lookups that must fail: wrong type, id or language, modules
// without resources, and a module whose notes lie outside its image.
const void* ModuleHandle() {
  return refhost::ModuleOf(testing_support::Module());
}

// A failed lookup is recorded as a test failure but does not stop the caller, since a function
// that returns a value cannot use ASSERT. Callers therefore check the size before they rely on the
// content. A type is given by name or by number, and the message prints whichever is set.
std::vector<std::uint8_t> Resource(platform::ResourceType type, std::uint16_t id,
                                   std::uint16_t language) {
  std::span<const std::uint8_t> data;
  EXPECT_EQ(FindResource(ModuleHandle(), type, id, language, &data), S_OK)
      << (type.name.empty() ? std::to_string(type.number) : std::string(type.name)) << " " << id;
  return {data.begin(), data.end()};
}

struct GroupCase {
  std::uint16_t group;
  // `size` is the edge of a square image in pixels, `bytes` the length of its own RT_ICON
  // resource, and `id` the id under which that resource is found.
  struct Image {
    int size;
    std::uint32_t bytes;
    std::uint16_t id;
  };
  std::vector<Image> images;
};

TEST(Resources, IconGroupsAndImagesHaveTheirLayout) {
  const GroupCase cases[] = {
      {100, {{32, 744, 1}}},
      {101, {{32, 744, 2}, {16, 296, 3}}},
  };
  for (const GroupCase& c : cases) {
    std::vector<std::uint8_t> group = Resource(platform::RT_GROUP_ICON, c.group, LANG_EN_US);
    // Six bytes of header and 14 for each image: 20 for group 100 and 34 for group 101.
    EXPECT_EQ(group.size(), 6 + 14 * c.images.size());
    ByteReader r(group);
    // The icon directory's header: a reserved zero, type 1 for icons, and the number of entries.
    EXPECT_EQ(r.U16(), 0);
    EXPECT_EQ(r.U16(), 1);
    EXPECT_EQ(r.U16(), c.images.size());
    for (const GroupCase::Image& image : c.images) {
      EXPECT_EQ(r.U8(), image.size);
      EXPECT_EQ(r.U8(), image.size);
      EXPECT_EQ(r.U8(), 16);  // colours
      EXPECT_EQ(r.U8(), 0);
      EXPECT_EQ(r.U16(), 1);  // planes
      EXPECT_EQ(r.U16(), 4);  // bits per pixel
      // The entry repeats the length of the image resource and then gives its id, which ties the
      // directory to the RT_ICON resource read next.
      EXPECT_EQ(r.U32(), image.bytes);
      EXPECT_EQ(r.U16(), image.id);

      std::vector<std::uint8_t> bitmap = Resource(platform::RT_ICON, image.id, LANG_EN_US);
      // Ends the test on a mismatch, before the header is read from data of the wrong length.
      ASSERT_EQ(bitmap.size(), image.bytes);
      ByteReader b(bitmap);
      EXPECT_EQ(b.U32(), 40u);
      EXPECT_EQ(b.I32(), image.size);
      EXPECT_EQ(b.I32(), 2 * image.size) << "height covers both masks";
      EXPECT_EQ(b.U16(), 1);
      EXPECT_EQ(b.U16(), 4);
      EXPECT_EQ(b.U32(), 0u) << "uncompressed";
      // header + 16 palette entries + colour rows + mask rows padded to four bytes
      std::uint32_t colour_row = image.size / 2, mask_row = 4;
      // Four bits a pixel make a colour row of 16 bytes for 32 pixels and 8 for 16. A mask row is
      // 4 bytes in both cases, as the 2 bytes needed for 16 pixels are padded. That gives 32 * 20
      // = 640 and 16 * 12 = 192.
      EXPECT_EQ(b.U32(), image.size * (colour_row + mask_row));
      // With the 40-byte header and 64 bytes of palette this comes to 744 and 296, the sizes in
      // the table above.
      EXPECT_EQ(40 + 16 * 4 + image.size * (colour_row + mask_row), image.bytes);
    }
    EXPECT_TRUE(r.Ok());
  }
}

TEST(Resources, InterfaceIdResourcesHoldTheDefaultInterfaces) {
  const std::pair<const char*, platform::Guid> cases[] = {
      {"_IID_DDDATAMODEL", frame::_DDDataModel::iid},
      {"_IID_KERNELINFORMATION", frame::_KernelInformation::iid},
  };
  for (const auto& [type, iid] : cases) {
    std::vector<std::uint8_t> data = Resource(type, 1, LANG_NEUTRAL);
    // A four-byte length, which is 16, followed by the 16 bytes of the id.
    ASSERT_EQ(data.size(), 20u) << type;
    ByteReader r(data);
    EXPECT_EQ(r.U32(), 16u);
    EXPECT_EQ(r.Id(), iid) << type;
    // the standard byte layout: the first field little-endian
    EXPECT_EQ(data[4], static_cast<std::uint8_t>(iid.data1));
    // The id starts at offset 4, after the length, so data1 fills bytes 4 to 7 with its highest
    // byte last. Looking at the raw bytes checks the order independently of ByteReader::Id.
    EXPECT_EQ(data[7], static_cast<std::uint8_t>(iid.data1 >> 24));
  }
}

TEST(Resources, StringTableHoldsOneText) {
  // A string block holds 16 texts, and block 63 starts at id (63 - 1) * 16 = 992.
  std::vector<std::uint8_t> block = Resource(platform::RT_STRING, 63, LANG_EN_US);
  // Each of the 16 texts has a two-byte length, even an empty one, and the only text adds 7
  // letters of two bytes: 46 in all.
  EXPECT_EQ(block.size(), 2u * 16 + 2u * 7);
  for (std::uint16_t id = 992; id <= 1007; ++id) {
    // Starts out filled, so that an empty entry passes only if LoadString really clears the text.
    std::string text = "left over";
    EXPECT_EQ(platform::LoadString(ModuleHandle(), id, LANG_EN_US, &text), S_OK) << id;
    EXPECT_EQ(text, id == 1000 ? "VOZERUD" : "") << id;
  }
  std::string text;
  // 1008 is the first id of block 64, which the module does not have. A missing block is an error,
  // while an empty entry in block 63 is a success.
  EXPECT_EQ(platform::LoadString(ModuleHandle(), 1008, LANG_EN_US, &text),
            E_RESOURCE_NAME_NOT_FOUND);
}

// A version block node: length, value length, type, key, value, children.
struct VersionNode {
  std::string key;
  std::uint16_t type = 0;
  // The bytes as stored; a text value is still UTF-16 here and is decoded by the test.
  std::vector<std::uint8_t> value;
  std::vector<VersionNode> children;
};

// Without `units` it reads up to and including the terminating zero; with it, exactly that many
// units, leaving out zeros. It also stops when the reader runs out, so a value of no bytes gives
// an empty text. Each unit is cut down to one char, which suits only the ASCII keys and texts used
// here.
std::string Utf16(ByteReader& r, std::size_t units = SIZE_MAX) {
  std::string text;
  for (std::size_t i = 0; i < units; ++i) {
    std::uint16_t c = r.U16();
    if (!r.Ok() || (units == SIZE_MAX && c == 0)) break;
    if (c != 0) text += static_cast<char>(c);
  }
  return text;
}

// Reads one block from the start of `data` and then its children. Padding is counted from the
// start of `data`, which also works for a child because each child begins at a multiple of four
// within its parent.
VersionNode ReadNode(std::span<const std::uint8_t> data) {
  ByteReader r(data);
  VersionNode node;
  std::uint16_t length = r.U16(), value_length = r.U16();
  node.type = r.U16();
  node.key = Utf16(r);
  r.Align(4);
  EXPECT_LE(length, data.size());
  // The length of a value is counted in two-byte units for text (type 1) and in bytes otherwise,
  // so a text of 10 units takes 20 bytes.
  std::size_t value_bytes = node.type == 1 ? 2u * value_length : value_length;
  auto value = r.Bytes(value_bytes);
  node.value.assign(value.begin(), value.end());
  while (r.Ok() && r.Position() < length) {
    r.Align(4);
    // Aligning may step over the padding after the last child to the end of the block, where there
    // is nothing more to read.
    if (r.Position() >= length) break;
    std::size_t start = r.Position();
    // A second reader looks at the child's length, so that `r` stays at the child's start and can
    // skip the child as a whole.
    ByteReader peek(data.subspan(start));
    std::uint16_t child_length = peek.U16();
    // A length of zero would never move the reader forward, and the loop would not end.
    if (child_length == 0) break;
    // Checked before subspan, whose count must lie within the span. It throws because an EXPECT
    // would record the failure and carry on.
    if (child_length > data.size() - start)
      throw std::runtime_error(node.key + ": a child block runs past the end of its parent");
    node.children.push_back(ReadNode(data.subspan(start, child_length)));
    r.Skip(child_length);
  }
  EXPECT_TRUE(r.Ok()) << node.key;
  return node;
}

TEST(Resources, VersionBlockHasItsFixedPartTranslationAndKeysInOrder) {
  std::vector<std::uint8_t> data = Resource(platform::RT_VERSION, 1, LANG_EN_US);
  VersionNode root = ReadNode(data);
  EXPECT_EQ(root.key, "VS_VERSION_INFO");
  ASSERT_EQ(root.value.size(), 52u);
  ByteReader fixed(root.value);
  EXPECT_EQ(fixed.U32(), 0xFEEF04BDu);
  // The structure's own version is not checked, but it has to be read to reach the next field.
  fixed.U32();
  // Each version number takes two words, with the higher part in the upper 16 bits: 0x00010004 is
  // 1.4, and 0x008A0001 is 138.1, as 0x8A is 138.
  EXPECT_EQ(fixed.U32(), 0x00010004u) << "file version 1.4";
  EXPECT_EQ(fixed.U32(), 0x008A0001u) << "file version .138.1";
  EXPECT_EQ(fixed.U32(), 0x00010004u) << "product version 1.4";
  EXPECT_EQ(fixed.U32(), 0x0000008Au) << "product version .0.138";
  EXPECT_EQ(fixed.U32(), 0u);
  EXPECT_EQ(fixed.U32(), 0u);
  EXPECT_EQ(fixed.U32(), 4u) << "32-bit Windows";
  EXPECT_EQ(fixed.U32(), 2u) << "dynamic library";
  EXPECT_EQ(fixed.U32(), 0u);
  EXPECT_EQ(fixed.U32(), 0u);
  EXPECT_EQ(fixed.U32(), 0u);

  ASSERT_EQ(root.children.size(), 2u);
  const VersionNode& strings = root.children[0];
  EXPECT_EQ(strings.key, "StringFileInfo");
  ASSERT_EQ(strings.children.size(), 1u);
  // Language and code page in hexadecimal; the Translation value below has to give the same pair,
  // 0x0409 and 0x04B0.
  EXPECT_EQ(strings.children[0].key, "040904B0");
  const std::pair<std::string, std::string> expected[] = {
      {"ProductName", "7720T V04.01"},
      {"FileVersion", "1.04.0138"},
      {"ProductVersion", "1.4.138.1"},
      {"InternalName", "ZUZEVER26190401"},
      {"OriginalFilename", "ZUZEVER26190401.dll"},
      {"OLESelfRegister", ""},
  };
  const std::vector<VersionNode>& entries = strings.children[0].children;
  ASSERT_EQ(entries.size(), std::size(expected));
  // Compared by index, so the order of the entries is fixed along with their keys and texts.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].key, expected[i].first);
    ByteReader v(entries[i].value);
    EXPECT_EQ(Utf16(v), expected[i].second) << entries[i].key;
  }

  const VersionNode& variables = root.children[1];
  EXPECT_EQ(variables.key, "VarFileInfo");
  ASSERT_EQ(variables.children.size(), 1u);
  EXPECT_EQ(variables.children[0].key, "Translation");
  ByteReader translation(variables.children[0].value);
  EXPECT_EQ(translation.U16(), 0x0409);
  EXPECT_EQ(translation.U16(), 0x04B0);
}

TEST(Resources, LookupDistinguishesTypeIdAndLanguage) {
  std::span<const std::uint8_t> data;
  const void* module = ModuleHandle();
  EXPECT_EQ(FindResource(module, platform::RT_GROUP_ICON, 100, LANG_NEUTRAL, &data), S_OK)
      << "the neutral language takes any";
  // The group exists, but not in language 1031. A specific language gets no substitute, unlike the
  // neutral one above.
  EXPECT_EQ(FindResource(module, platform::RT_GROUP_ICON, 100, 1031, &data),
            E_RESOURCE_LANG_NOT_FOUND);
  EXPECT_EQ(FindResource(module, platform::RT_GROUP_ICON, 102, LANG_EN_US, &data),
            E_RESOURCE_NAME_NOT_FOUND);
  EXPECT_EQ(FindResource(module, "BITMAP", 1, LANG_NEUTRAL, &data), E_RESOURCE_TYPE_NOT_FOUND);
  EXPECT_EQ(FindResource(module, "TYPELIB", 1, LANG_EN_US, &data), E_RESOURCE_LANG_NOT_FOUND)
      << "the type library is language-neutral";
  // The first lookup succeeded and set the span, so it is empty here only because a failed lookup
  // clears it.
  EXPECT_TRUE(data.empty());
}

// A module without a resource table (the platform library itself), and an address that
// belongs to no module.
TEST(Resources, ModulesWithoutResourcesAreReported) {
  std::span<const std::uint8_t> data;
  // The address of a function stands for the module that contains it.
  EXPECT_EQ(FindResource(reinterpret_cast<const void*>(&platform::DescribeResult), "TYPELIB", 1,
                         LANG_NEUTRAL, &data),
            E_RESOURCE_DATA_NOT_FOUND);
  // A local variable's address lies in no loaded module, which is reported as a bad argument and
  // not as missing data.
  int on_the_stack = 0;
  EXPECT_EQ(FindResource(&on_the_stack, "TYPELIB", 1, LANG_NEUTRAL, &data), E_INVALIDARG);
}

// A module whose segment table puts its notes far outside its image (loaded here as any host
// might, without the check that refuses such a file) holds no resources for a reader: the
// reader stays within what the loader mapped. In a process of its own, since a reader that went
// there would end it with SIGSEGV: one that starts the test program anew, rather than a fork,
// which another thread of this process could leave waiting for ever on a lock it held.
TEST(Resources, NotesOutsideTheLoadedImageAreNotRead) {
  // The child reports by its exit code: 0 when the lookup finds no resource data, 1 for any other
  // result, and 2 when the module could not be loaded.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const testing_support::TempFolder folder;
  const std::filesystem::path path = folder.Path() / "note-far.so";
  // Overwrites one field in a copy of the module: the address of the note segment, found as the
  // position of its header plus the offset of p_vaddr. The new value, 0x40000000, is 1 GiB from
  // the load address.
  testing_support::PatchModule(
      path, testing_support::BuiltModuleSegmentHeader(PT_NOTE) + offsetof(ElfW(Phdr), p_vaddr),
      ElfW(Addr){0x40000000});
  // The child runs the test anew, in a folder of its own, which it removes before it ends: it
  // ends at once, leaving nothing to destructors.
  EXPECT_EXIT(
      {
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        std::span<const std::uint8_t> data;
        const HRESULT hr = handle ? FindResource(platform::ModuleOfHandle(handle),
                                                 platform::RT_GROUP_ICON, 100, LANG_NEUTRAL, &data)
                                  : E_FAIL;
        std::error_code ec;
        std::filesystem::remove_all(folder.Path(), ec);
        std::_Exit(!handle ? 2 : hr == E_RESOURCE_DATA_NOT_FOUND ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
