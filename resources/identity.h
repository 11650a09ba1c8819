// The component's identity texts and resource ids, shared by the identity class and the
// resources that restate them (the version block names the same product).
#pragma once
#include <cstdint>
#include <string_view>

namespace resources {

inline constexpr std::string_view kManufacturerName = "KORVANTH";
inline constexpr std::string_view kDeviceName = "7720T V04.01";
inline constexpr std::string_view kDeviceDescription = "Temperature()";
inline constexpr std::string_view kInternalName = "ZUZEVER26190401";
inline constexpr std::string_view kServerName = "ZUZEVER26190401.dll";
inline constexpr std::string_view kProductVersion = "1.4.138.1";
inline constexpr std::string_view kFileVersion = "1.04.0138";
// The version text the host shows; it begins with a blank.
inline constexpr std::string_view kLocalVersion = " 1.4.138.1";

inline constexpr std::uint16_t kManufacturerIcon = 100;
inline constexpr std::uint16_t kDeviceIcon = 101;

}  // namespace resources
