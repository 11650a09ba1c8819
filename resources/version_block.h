// The version block and the string table of the module.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/binary.h"
#include "resources/identity.h"

namespace resources {

// One node of a version block: 16-bit total length, value length, type (0 binary, 1 text),
// the key in 16-bit code units with its terminating zero, padding to four bytes, the value,
// then the children, each starting on a four-byte boundary.
constexpr std::vector<std::uint8_t> VersionNode(
    std::string_view key, std::uint16_t value_length, std::uint16_t type,
    std::span<const std::uint8_t> value, std::span<const std::vector<std::uint8_t>> children = {}) {
  platform::ByteWriter w;
  w.U16(0);
  w.U16(value_length);
  w.U16(type);
  w.Utf16(key);
  w.U16(0);
  w.Pad(4);
  w.Bytes(value);
  for (const std::vector<std::uint8_t>& child : children) {
    w.Pad(4);
    w.Bytes(child);
  }
  w.PatchU16(0, static_cast<std::uint16_t>(w.Size()));
  return std::move(w).Result();
}

// A text entry of the string block; its value length counts 16-bit units with the zero.
constexpr std::vector<std::uint8_t> VersionString(std::string_view key, std::string_view value) {
  platform::ByteWriter text;
  text.Utf16(value);
  text.U16(0);
  return VersionNode(key, static_cast<std::uint16_t>(value.size() + 1), 1, text.Result());
}

constexpr std::uint32_t VersionWord(std::uint16_t high, std::uint16_t low) {
  return static_cast<std::uint32_t>(high) << 16 | low;
}

// Fixed part: file version 1.4.138.1, product version 1.4.0.138, no flags, 32-bit Windows,
// dynamic library. Translation: US English, UTF-16. String block "040904B0".
constexpr std::vector<std::uint8_t> VersionBlock() {
  platform::ByteWriter fixed;
  fixed.U32(0xFEEF04BD);  // signature
  fixed.U32(0x00010000);  // structure version
  fixed.U32(VersionWord(1, 4));
  fixed.U32(VersionWord(138, 1));
  fixed.U32(VersionWord(1, 4));
  fixed.U32(VersionWord(0, 138));
  fixed.U32(0);  // flag mask
  fixed.U32(0);  // flags
  fixed.U32(4);  // operating system
  fixed.U32(2);  // file type
  fixed.U32(0);  // subtype
  fixed.U32(0);  // date, high
  fixed.U32(0);  // date, low

  const std::vector<std::uint8_t> strings[] = {
      VersionString("ProductName", kDeviceName),
      VersionString("FileVersion", kFileVersion),
      VersionString("ProductVersion", kProductVersion),
      VersionString("InternalName", kInternalName),
      VersionString("OriginalFilename", kServerName),
      VersionString("OLESelfRegister", ""),
  };
  const std::vector<std::uint8_t> table[] = {VersionNode("040904B0", 0, 1, {}, strings)};
  platform::ByteWriter translation;
  translation.U16(0x0409);
  translation.U16(0x04B0);
  const std::vector<std::uint8_t> variables[] = {
      VersionNode("Translation", 4, 0, translation.Result())};
  const std::vector<std::uint8_t> children[] = {
      VersionNode("StringFileInfo", 0, 1, {}, table),
      VersionNode("VarFileInfo", 0, 1, {}, variables),
  };
  return VersionNode("VS_VERSION_INFO", 52, 0, fixed.Result(), children);
}

// A string-table block: sixteen strings, each a 16-bit length and its 16-bit code units.
// Block 63 holds strings 992 to 1007; only string 1000 has a text.
inline constexpr std::uint16_t kStringBlock = 63;
inline constexpr std::uint16_t kStringId = 1000;
inline constexpr std::string_view kStringText = "VOZERUD";

constexpr std::vector<std::uint8_t> StringBlock() {
  platform::ByteWriter w;
  for (std::uint16_t id = (kStringBlock - 1) * 16; id < kStringBlock * 16; ++id) {
    std::string_view text = id == kStringId ? kStringText : std::string_view();
    w.U16(static_cast<std::uint16_t>(text.size()));
    w.Utf16(text);
  }
  return std::move(w).Result();
}

}  // namespace resources
