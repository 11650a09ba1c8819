// The icon images and icon groups of the module, drawn as text: one character per pixel, a
// hex digit for a colour of the 16-colour palette, '.' for a transparent pixel.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/binary.h"

namespace resources {

// The standard 16-colour palette, as red, green, blue.
inline constexpr std::array<std::uint32_t, 16> kPalette = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// The manufacturer: a factory building with a chimney, in a frame.
inline constexpr std::string_view kFactory32[] = {
    ".444444444444444444444444444444.", "44444444444444444444444444444444",
    "44FFFFFFFFFFFFFFFFFFFFFFFF777F44", "44FFFFFFFFFFFFFFFFFFFFFF7777FF44",
    "44FFFFFFFFFFFFFFFFFFFFF777FFFF44", "44FFFFFFFFFFFFFFFFFFFF7FFFFFFF44",
    "44FFFFFFFFFFFFFFFFFFF8888FFFFF44", "44FFFFFFFFFFFFFFFFFFF8888FFFFF44",
    "44FFFFFFFFFFFFFFFFFFF9999FFFFF44", "44FFFFFFFFFFFFFFFFFFF8888FFFFF44",
    "44FFFFFFFFFFFFFFFFFFF8888FFFFF44", "44FFFFFFFFFFFFFFFFFFF8888FFFFF44",
    "44FFFFFFFFFFFFFFFFFFF8888FFFFF44", "44FFFFFFF0FFFFF0FFFF11111111FF44",
    "44FFFFFF10FFFF10FFFF11111111FF44", "44FFFFF110FFF110FFF111111111FF44",
    "44FFFF1110FF1110FF1111111111FF44", "44FF111111111111111111111111FF44",
    "44FF111111111111111111111111FF44", "44FF11BB11BB11BB11BB11111111FF44",
    "44FF11BB11BB11BB11BB11111111FF44", "44FF111111111111111111100011FF44",
    "44FF111111111111111111100011FF44", "44FF11BB11BB11BB111111100011FF44",
    "44FF11BB11BB11BB111111100011FF44", "44FF111111111111111111100011FF44",
    "44FF111111111111111111100011FF44", "44888888888888888888888888888844",
    "44FFFFFFFFFFFFFFFFFFFFFFFFFFFF44", "44FFFFFFFFFFFFFFFFFFFFFFFFFFFF44",
    "44444444444444444444444444444444", ".444444444444444444444444444444.",
};

// The device: a framed square crossed by a diagonal.
inline constexpr std::string_view kDevice32[] = {
    ".444444444444444444444444444444.", "44444444444444444444444444444444",
    "44FFFFFFFFFFFFFFFFFFFFFFFFFFFF44", "44FFFFFFFFFFFFFFFFFFFFFFFFFFFF44",
    "44FFFFFFFFFFFFFFFFFFFFFFFFFFFF44", "44FFFFFFFFFFFFFFFFFFFFFFFFFFFF44",
    "44FFFF00000000000000000009FFFF44", "44FFFF00000000000000000099FFFF44",
    "44FFFF00EEEEEEEEEEEEEEE990FFFF44", "44FFFF00EEEEEEEEEEEEEE9900FFFF44",
    "44FFFF00EEEEEEEEEEEEE99E00FFFF44", "44FFFF00EEEEEEEEEEEE99EE00FFFF44",
    "44FFFF00EEEEEEEEEEE99EEE00FFFF44", "44FFFF00EEEEEEEEEE99EEEE00FFFF44",
    "44FFFF00EEEEEEEEE99EEEEE00FFFF44", "44FFFF00EEEEEEEE99EEEEEE00FFFF44",
    "44FFFF00EEEEEEE99EEEEEEE00FFFF44", "44FFFF00EEEEEE99EEEEEEEE00FFFF44",
    "44FFFF00EEEEE99EEEEEEEEE00FFFF44", "44FFFF00EEEE99EEEEEEEEEE00FFFF44",
    "44FFFF00EEE99EEEEEEEEEEE00FFFF44", "44FFFF00EE99EEEEEEEEEEEE00FFFF44",
    "44FFFF00E99EEEEEEEEEEEEE00FFFF44", "44FFFF0099EEEEEEEEEEEEEE00FFFF44",
    "44FFFF09900000000000000000FFFF44", "44FFFF99000000000000000000FFFF44",
    "44FFFFFFFFFFFFFFFFFFFFFFFFFFFF44", "44FFFFFFFFFFFFFFFFFFFFFFFFFFFF44",
    "44FFFFFFFFFFFFFFFFFFFFFFFFFFFF44", "44FFFFFFFFFFFFFFFFFFFFFFFFFFFF44",
    "44444444444444444444444444444444", ".444444444444444444444444444444.",
};

inline constexpr std::string_view kDevice16[] = {
    ".44444444444444.", "4FFFFFFFFFFFFFF4", "4FFFFFFFFFFFFFF4", "4FF0000000009FF4",
    "4FF0EEEEEEE90FF4", "4FF0EEEEEE9E0FF4", "4FF0EEEEE9EE0FF4", "4FF0EEEE9EEE0FF4",
    "4FF0EEE9EEEE0FF4", "4FF0EE9EEEEE0FF4", "4FF0E9EEEEEE0FF4", "4FF09EEEEEEE0FF4",
    "4FF9000000000FF4", "4FFFFFFFFFFFFFF4", "4FFFFFFFFFFFFFF4", ".44444444444444.",
};

constexpr std::uint8_t PixelColour(char c) {
  return c >= '0' && c <= '9'   ? static_cast<std::uint8_t>(c - '0')
         : c >= 'A' && c <= 'F' ? static_cast<std::uint8_t>(c - 'A' + 10)
                                : 0;
}

// A 16-colour icon image: a 40-byte bitmap header (height doubled for the two masks), the
// palette, the colour mask at 4 bits per pixel and the transparency mask at 1 bit per pixel
// (1 = transparent), both bottom row first, each row padded to four bytes.
template <std::size_t N>
constexpr std::vector<std::uint8_t> IconImage(const std::string_view (&rows)[N]) {
  constexpr std::uint32_t size = N;
  constexpr std::uint32_t colour_row = (size * 4 / 8 + 3) / 4 * 4;
  constexpr std::uint32_t mask_row = (size / 8 + 3) / 4 * 4;
  platform::ByteWriter w;
  w.U32(40);
  w.U32(size);
  w.U32(2 * size);
  w.U16(1);
  w.U16(4);
  w.U32(0);
  w.U32(size * (colour_row + mask_row));
  w.U32(0);
  w.U32(0);
  w.U32(0);
  w.U32(0);
  for (std::uint32_t rgb : kPalette) {
    w.U8(static_cast<std::uint8_t>(rgb));
    w.U8(static_cast<std::uint8_t>(rgb >> 8));
    w.U8(static_cast<std::uint8_t>(rgb >> 16));
    w.U8(0);
  }
  for (std::size_t y = size; y-- > 0;) {
    std::size_t start = w.Size();
    for (std::size_t x = 0; x < size; x += 2)
      w.U8(static_cast<std::uint8_t>(PixelColour(rows[y][x]) << 4 | PixelColour(rows[y][x + 1])));
    while (w.Size() - start < colour_row) w.U8(0);
  }
  for (std::size_t y = size; y-- > 0;) {
    std::size_t start = w.Size();
    for (std::size_t x = 0; x < size; x += 8) {
      std::uint8_t bits = 0;
      for (std::size_t b = 0; b < 8; ++b)
        if (rows[y][x + b] == '.') bits |= static_cast<std::uint8_t>(0x80 >> b);
      w.U8(bits);
    }
    while (w.Size() - start < mask_row) w.U8(0);
  }
  return std::move(w).Result();
}

struct GroupImage {
  std::uint8_t size;
  std::uint32_t bytes;
  std::uint16_t icon_id;
};

// An icon group: reserved 0, type 1, image count, then per image width, height, colour count
// (16), reserved 0, planes (1), bits per pixel (4), byte count and icon id.
template <std::size_t N>
constexpr std::vector<std::uint8_t> IconGroup(const GroupImage (&images)[N]) {
  platform::ByteWriter w;
  w.U16(0);
  w.U16(1);
  w.U16(N);
  for (const GroupImage& image : images) {
    w.U8(image.size);
    w.U8(image.size);
    w.U8(16);
    w.U8(0);
    w.U16(1);
    w.U16(4);
    w.U32(image.bytes);
    w.U16(image.icon_id);
  }
  return std::move(w).Result();
}

}  // namespace resources
