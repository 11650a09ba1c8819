// Globally unique identifiers of classes, interfaces and type libraries.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

struct Guid {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::array<std::uint8_t, 8> data4{};

  friend constexpr bool operator==(const Guid&, const Guid&) = default;
  friend constexpr auto operator<=>(const Guid&, const Guid&) = default;

  // "{6B29FC40-CA47-1067-B31D-00DD010662DA}" in upper case.
  std::string ToString() const;
  static bool Parse(std::string_view text, Guid* out);

  // A fixed identifier derived from a name (for the host's own interfaces and classes,
  // whose identifiers only need to be stable and distinct).
  static constexpr Guid FromName(std::string_view name) {
    std::uint64_t a = 0xcbf29ce484222325ull, b = 0x84222325cbf29ce4ull;
    for (char c : name) {
      a = (a ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
      b = (b ^ static_cast<unsigned char>(c)) * 0x1000193ull + 0x9e3779b97f4a7c15ull;
    }
    Guid g;
    g.data1 = static_cast<std::uint32_t>(a >> 32);
    g.data2 = static_cast<std::uint16_t>(a >> 16);
    g.data3 = static_cast<std::uint16_t>((a & 0x0fff) | 0x5000);  // name-based version
    for (int i = 0; i < 8; ++i) g.data4[i] = static_cast<std::uint8_t>(b >> (8 * i));
    g.data4[0] = static_cast<std::uint8_t>((g.data4[0] & 0x3f) | 0x80);
    return g;
  }
};

}  // namespace platform
