// Resources compiled into a module: icons, string tables, the version block, the type library
// and other data, looked up by type, id and language.
//
// How a module carries them: the whole resource table is one ELF note (owner "DDRES", note
// type 1) in an allocated note section (".note.ddres"). The linker gathers allocated notes into
// a PT_NOTE segment, so the loader maps the table together with the module; at run time the
// platform finds the module's segments through dl_iterate_phdr and reads the table straight
// from memory, as a loader reads the resources of an image. Nothing is exported for it and no
// file is read, so the table stays readable after the module file is moved or removed.
//
// The note's descriptor (all numbers little-endian):
//   u32 format version (1), u32 entry count, then per entry:
//   u16 type number (0 for a named type), u16 id, u16 language, u16 type-name length,
//   the type name's bytes, zero padding to 4, u32 data size, the data, zero padding to 4.
//
// A module builds the note at compile time with ResourceTable and places it with
// PLATFORM_MODULE_RESOURCES.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/binary.h"
#include "platform/hresult.h"
#include "platform/trust/loader.h"

namespace platform {

// Resource types known by number.
inline constexpr std::uint16_t RT_ICON = 3;
inline constexpr std::uint16_t RT_STRING = 6;
inline constexpr std::uint16_t RT_GROUP_ICON = 14;
inline constexpr std::uint16_t RT_VERSION = 16;

inline constexpr std::uint16_t LANG_NEUTRAL = 0;
inline constexpr std::uint16_t LANG_EN_US = 1033;

inline constexpr std::string_view kResourceNoteOwner = "DDRES";
inline constexpr std::uint32_t kResourceNoteType = 1;

// A resource type: a number (RT_ICON) or a name ("TYPELIB").
struct ResourceType {
  std::uint16_t number = 0;
  std::string_view name;
  constexpr ResourceType(std::uint16_t n) : number(n) {}
  constexpr ResourceType(const char* s) : name(s) {}
};

// Collects resources at compile time and lays out the note.
class ResourceTable {
 public:
  constexpr void Add(ResourceType type, std::uint16_t id, std::uint16_t language,
                     std::vector<std::uint8_t> data) {
    ++count_;
    entries_.U16(type.number);
    entries_.U16(id);
    entries_.U16(language);
    entries_.U16(static_cast<std::uint16_t>(type.name.size()));
    entries_.Text(type.name);
    entries_.Pad(4);
    entries_.U32(static_cast<std::uint32_t>(data.size()));
    entries_.Bytes(data);
    entries_.Pad(4);
  }
  // The complete note: name size, descriptor size, type, owner name, descriptor.
  constexpr std::vector<std::uint8_t> Note() const {
    ByteWriter note;
    note.U32(static_cast<std::uint32_t>(kResourceNoteOwner.size() + 1));
    note.U32(static_cast<std::uint32_t>(8 + entries_.Size()));
    note.U32(kResourceNoteType);
    note.Text(kResourceNoteOwner);
    note.U8(0);
    note.Pad(4);
    note.U32(1);
    note.U32(count_);
    note.Bytes(entries_.Result());
    return std::move(note).Result();
  }

 private:
  ByteWriter entries_;
  std::uint32_t count_ = 0;
};

// Places the note built by `builder` (a constexpr function returning ResourceTable) into the
// module. Use once per module, at namespace scope.
#define PLATFORM_MODULE_RESOURCES(builder)                                                         \
  [[gnu::section(".note.ddres"), gnu::used]] alignas(4) constexpr auto platform_module_resources = \
      ::platform::ToArray<(builder)().Note().size()>((builder)().Note());

// ---- lookup in a loaded module -----------------------------------------------------------
// A loaded module is named by any address inside its mapped image: a function or a static
// object of the module, or, for a host, ModuleOfHandle(dlopen handle)
// (platform/trust/loader.h).

// The data of a resource, in the module's memory (valid while the module stays loaded).
// A specific language matches exactly; LANG_NEUTRAL takes the language-neutral resource and
// else the first of that type and id in any language.
// E_RESOURCE_DATA_NOT_FOUND (the module carries no resources), E_RESOURCE_TYPE_NOT_FOUND,
// E_RESOURCE_NAME_NOT_FOUND, E_RESOURCE_LANG_NOT_FOUND.
HRESULT FindResource(const void* module, ResourceType type, std::uint16_t id,
                     std::uint16_t language, std::span<const std::uint8_t>* out);

// String `id` of the module's string tables (block id / 16 + 1, entry id % 16, each a 16-bit
// length and that many 16-bit code units), as UTF-8.
HRESULT LoadString(const void* module, std::uint16_t id, std::uint16_t language, std::string* out);

// The full path of the module's file as it was loaded, and the folder that holds it (without
// a trailing separator; "/" for the root).
HRESULT ModuleFileName(const void* module, std::string* out);
HRESULT ModuleFolder(const void* module, std::string* out);

}  // namespace platform
