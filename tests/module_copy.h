// A copy of the component module in a folder of its own, loaded from there: for what depends
// on where the module file lies (its folder, its registration); and copies cut short or with
// a header field changed, for what a loader must refuse.
#pragma once
#include <gtest/gtest.h>
#include <link.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "refhost/refhost.h"
#include "temp_folder.h"

namespace testing_support {

inline std::string BuiltModulePath() {
  return std::string(DD_BIN_DIR) + "/" + DD_COMPONENT_FILE;
}

// Copies the built module to `folder / file` (creating the folder) and returns the new path.
inline std::filesystem::path CopyModule(const std::filesystem::path& folder,
                                        const std::string& file) {
  std::filesystem::create_directories(folder);
  std::filesystem::path target = folder / file;
  std::filesystem::copy_file(BuiltModulePath(), target,
                             std::filesystem::copy_options::overwrite_existing);
  return target;
}

// Reads `size` bytes at `offset` of the built module; throws when the file is shorter.
inline void ReadBuiltModule(std::uint64_t offset, void* into, std::size_t size) {
  std::ifstream in(BuiltModulePath(), std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(static_cast<char*>(into), static_cast<std::streamsize>(size));
  if (!in) throw std::runtime_error("cannot read " + BuiltModulePath());
}

inline ElfW(Ehdr) BuiltModuleHeader() {
  ElfW(Ehdr) header{};
  ReadBuiltModule(0, &header, sizeof header);
  return header;
}

inline std::vector<ElfW(Phdr)> BuiltModuleSegments() {
  const ElfW(Ehdr) header = BuiltModuleHeader();
  std::vector<ElfW(Phdr)> segments(header.e_phnum);
  ReadBuiltModule(header.e_phoff, segments.data(), segments.size() * sizeof(ElfW(Phdr)));
  return segments;
}

// Where the built module's last loadable segment ends: the length its file needs at least.
inline std::uint64_t BuiltModuleImageEnd() {
  std::uint64_t end = 0;
  for (const ElfW(Phdr) & segment : BuiltModuleSegments())
    if (segment.p_type == PT_LOAD && segment.p_offset + segment.p_filesz > end)
      end = segment.p_offset + segment.p_filesz;
  return end;
}

// The first `size` bytes of the built module, written to `target`.
inline void CutModule(const std::filesystem::path& target, std::uint64_t size) {
  std::vector<char> bytes(size);
  ReadBuiltModule(0, bytes.data(), bytes.size());
  std::ofstream out(target, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + target.string());
}

// Writes `value` over the file at `target`, at `offset`.
template <class T>
void PatchFile(const std::filesystem::path& target, std::uint64_t offset, const T& value) {
  std::fstream file(target, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(static_cast<std::streamoff>(offset));
  file.write(reinterpret_cast<const char*>(&value), sizeof value);
  if (!file) throw std::runtime_error("cannot patch " + target.string());
}

// A whole copy of the built module at `target` with `value` written over it at `offset`.
template <class T>
void PatchModule(const std::filesystem::path& target, std::uint64_t offset, const T& value) {
  CopyModule(target.parent_path(), target.filename().string());
  PatchFile(target, offset, value);
}

// Where the program header of the built module's first segment of `type` lies in the file;
// throws when it has none.
inline std::uint64_t BuiltModuleSegmentHeader(std::uint32_t type) {
  const std::vector<ElfW(Phdr)> segments = BuiltModuleSegments();
  for (std::size_t i = 0; i < segments.size(); ++i)
    if (segments[i].p_type == type) return BuiltModuleHeader().e_phoff + i * sizeof(ElfW(Phdr));
  throw std::runtime_error("the built module has no segment of type " + std::to_string(type));
}

// Where the program headers of the built module's loadable segments lie in the file, in order.
inline std::vector<std::uint64_t> BuiltModuleLoads() {
  const ElfW(Ehdr) header = BuiltModuleHeader();
  const std::vector<ElfW(Phdr)> segments = BuiltModuleSegments();
  std::vector<std::uint64_t> loads;
  for (std::size_t i = 0; i < segments.size(); ++i)
    if (segments[i].p_type == PT_LOAD) loads.push_back(header.e_phoff + i * sizeof(ElfW(Phdr)));
  return loads;
}

// A copy of the built module at `target` that loads and crashes (SIGSEGV) at its first call:
// its read-only data segment (the third loadable one) is left unmapped.
inline void MakeModuleThatCrashes(const std::filesystem::path& target) {
  const std::vector<std::uint64_t> loads = BuiltModuleLoads();
  if (loads.size() != 4)
    throw std::runtime_error("the built module has not four loadable segments");
  PatchModule(target, loads[2] + offsetof(ElfW(Phdr), p_type),
              decltype(ElfW(Phdr)::p_type){PT_NULL});
}

// The built module's bytes.
inline std::string BuiltModuleBytes() {
  std::ifstream in(BuiltModulePath(), std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!in) throw std::runtime_error("cannot read " + BuiltModulePath());
  return bytes;
}

inline std::unique_ptr<refhost::Component> LoadModule(const std::string& path) {
  std::string error;
  auto component = refhost::Component::Load(path, &error);
  if (!component) ADD_FAILURE() << "cannot load " << path << ": " << error;
  return component;
}

}  // namespace testing_support
