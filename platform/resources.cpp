#include "platform/resources.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <filesystem>

#include "platform/mapped_file.h"

namespace platform {
namespace {

// The resource table of the module containing `address`, found among the notes of its PT_NOTE
// segments.
struct NoteSearch {
  std::uintptr_t address = 0;
  bool module_found = false;
  std::span<const std::uint8_t> table;
};

// Whether [address, address + size) lies within one loaded segment of the module; with
// `readable`, one mapped for reading.
bool Contains(const dl_phdr_info* info, std::uintptr_t address, std::size_t size = 1,
              bool readable = false) {
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD || (readable && !(ph.p_flags & PF_R))) continue;
    std::uintptr_t start = info->dlpi_addr + ph.p_vaddr;
    if (address >= start && address - start < ph.p_memsz && size <= ph.p_memsz - (address - start))
      return true;
  }
  return false;
}

std::span<const std::uint8_t> FindNote(std::span<const std::uint8_t> segment, std::size_t align) {
  ByteReader r(segment);
  while (r.Ok() && r.Left() >= 12) {
    std::uint32_t name_size = r.U32(), desc_size = r.U32(), type = r.U32();
    std::string name = r.Text(name_size);
    r.Align(align);
    std::span<const std::uint8_t> desc = r.Bytes(desc_size);
    r.Align(align);
    if (r.Ok() && type == kResourceNoteType && name_size == kResourceNoteOwner.size() + 1 &&
        std::string_view(name.data(), name.size() - 1) == kResourceNoteOwner && name.back() == 0)
      return desc;
  }
  return {};
}

int VisitObject(dl_phdr_info* info, std::size_t, void* data) {
  auto* search = static_cast<NoteSearch*>(data);
  if (!Contains(info, search->address)) return 0;
  search->module_found = true;
  for (int i = 0; i < info->dlpi_phnum && search->table.empty(); ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_NOTE) continue;
    // A note segment is read only where the module's loaded segments hold it: a file whose
    // table says otherwise would send the reading to memory that is not there.
    const std::uintptr_t start = info->dlpi_addr + ph.p_vaddr;
    if (!Contains(info, start, ph.p_memsz, true)) continue;
    search->table = FindNote({reinterpret_cast<const std::uint8_t*>(start), ph.p_memsz},
                             ph.p_align == 8 ? 8 : 4);
  }
  return 1;
}

HRESULT ResourceTableOf(const void* module, std::span<const std::uint8_t>* table) {
  if (!module) return E_INVALIDARG;
  NoteSearch search;
  search.address = reinterpret_cast<std::uintptr_t>(module);
  dl_iterate_phdr(&VisitObject, &search);
  if (!search.module_found) return E_INVALIDARG;
  if (search.table.empty()) return E_RESOURCE_DATA_NOT_FOUND;
  *table = search.table;
  return S_OK;
}

void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The path of a mapped file as /proc/self/maps writes it: a line break as "\012", everything
// else as it is. Undone where that names a file, since a backslash is not escaped and a name
// may hold "\012" as it stands.
std::string UnescapedMapsPath(const std::string& path) {
  std::string unescaped;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path.compare(i, 4, "\\012") == 0) {
      unescaped += '\n';
      i += 3;
    } else {
      unescaped += path[i];
    }
  }
  std::error_code ec;
  if (unescaped == path || std::filesystem::exists(unescaped, ec)) return unescaped;
  return std::filesystem::exists(path, ec) ? path : unescaped;
}

// The file mapped at `address`, from the kernel's list of this process's mappings: absolute,
// whatever path the module was opened with; "" where the list cannot tell.
std::string MappedFile(std::uintptr_t address) {
  ProcessMappings mappings;
  Mapping mapping;
  std::string unused;
  if (!mappings.Read(&unused) || !mappings.At(address, &mapping)) return {};
  return mapping.path.starts_with("/") ? UnescapedMapsPath(mapping.path) : std::string();
}

}  // namespace

HRESULT FindResource(const void* module, ResourceType type, std::uint16_t id,
                     std::uint16_t language, std::span<const std::uint8_t>* out) {
  if (!out) return E_POINTER;
  *out = {};
  std::span<const std::uint8_t> table;
  if (HRESULT hr = ResourceTableOf(module, &table); FAILED(hr)) return hr;
  ByteReader r(table);
  std::uint32_t version = r.U32(), count = r.U32();
  if (!r.Ok() || version != 1) return E_RESOURCE_DATA_NOT_FOUND;
  bool type_seen = false, id_seen = false;
  std::span<const std::uint8_t> any_language;
  for (std::uint32_t i = 0; i < count && r.Ok(); ++i) {
    std::uint16_t number = r.U16(), entry_id = r.U16(), entry_language = r.U16();
    std::string name = r.Text(r.U16());
    r.Align(4);
    std::span<const std::uint8_t> data = r.Bytes(r.U32());
    r.Align(4);
    if (!r.Ok() || number != type.number || name != type.name) continue;
    type_seen = true;
    if (entry_id != id) continue;
    id_seen = true;
    if (entry_language == language) return *out = data, S_OK;
    if (language == LANG_NEUTRAL && any_language.empty()) any_language = data;
  }
  if (!r.Ok()) return E_RESOURCE_DATA_NOT_FOUND;
  if (!any_language.empty()) return *out = any_language, S_OK;
  return !type_seen ? E_RESOURCE_TYPE_NOT_FOUND
         : !id_seen ? E_RESOURCE_NAME_NOT_FOUND
                    : E_RESOURCE_LANG_NOT_FOUND;
}

HRESULT LoadString(const void* module, std::uint16_t id, std::uint16_t language, std::string* out) {
  if (!out) return E_POINTER;
  out->clear();
  std::span<const std::uint8_t> block;
  if (HRESULT hr = FindResource(module, RT_STRING, static_cast<std::uint16_t>(id / 16 + 1),
                                language, &block);
      FAILED(hr))
    return hr;
  ByteReader r(block);
  for (int i = 0; i < id % 16; ++i) r.Skip(2u * r.U16());
  std::uint16_t length = r.U16();
  std::string text;
  for (std::uint16_t i = 0; i < length && r.Ok(); ++i) {
    std::uint32_t c = r.U16();
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < length) {
      std::uint32_t low = r.U16();
      ++i;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
    }
    AppendUtf8(text, c);
  }
  if (!r.Ok()) return E_RESOURCE_DATA_NOT_FOUND;
  *out = std::move(text);
  return S_OK;
}

HRESULT ModuleFileName(const void* module, std::string* out) {
  if (!out) return E_POINTER;
  out->clear();
  Dl_info info{};
  if (!module || dladdr(module, &info) == 0 || !info.dli_fname) return E_INVALIDARG;
  // The loader keeps the path the module was opened with; a relative one says nothing once
  // the working folder has changed, so ask the kernel for the mapped file instead.
  std::string path = info.dli_fname;
  if (!path.starts_with("/")) path = MappedFile(reinterpret_cast<std::uintptr_t>(module));
  if (path.empty()) return E_FAIL;
  *out = std::filesystem::path(path).lexically_normal().string();
  return S_OK;
}

HRESULT ModuleFolder(const void* module, std::string* out) {
  if (!out) return E_POINTER;
  std::string file;
  if (HRESULT hr = ModuleFileName(module, &file); FAILED(hr)) return out->clear(), hr;
  std::string folder = std::filesystem::path(file).parent_path().string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  *out = folder.empty() ? "/" : folder;
  return S_OK;
}

}  // namespace platform
