// What the menu tables share: the item forms and options of the menu builder, the source sites
// of the menus' array paths and the paths into the records of the dynamic variables.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "frame/menu.h"

namespace menus {

using frame::kDisplayValue;
using frame::kDisplayValueReadOnly;
using frame::kNoOptions;
using frame::kReadOnly;
using frame::MenuData;
using frame::MenuItem;
using frame::MenuOptions;
using frame::MethodItem;
using frame::SubMenuItem;
using frame::VariableItem;

// The site of a menu's array path in the device's own description source: both of its
// messages, "reference evaluates to Nothing" and the kind message of menu items.
template <int Line, int Column>
inline constexpr frame::ReferenceSite kMenuSite =
    frame::kSite<frame::kDeviceSource, Line, Column, frame::kMustBeMenuItem>;

// MEMBER of the record that dynamic variable n (1 primary, 2 secondary, 3 tertiary, 4 fourth)
// maps at the moment of the request, reported at (Line, Column).
template <int Line, int Column>
constexpr MenuItem DynamicVariableItem(std::int16_t n, std::string_view member,
                                       MenuOptions options) {
  return frame::PathItem(kMenuSite<Line, Column>, frame::At("dynamic_variables", n, member),
                         options);
}

// Variables named in order, each showing its value read-only (the review menus).
template <std::size_t N>
constexpr std::array<MenuItem, N> ReadOnlyValues(const std::string_view (&names)[N]) {
  std::array<MenuItem, N> items{};
  for (std::size_t i = 0; i < N; ++i) items[i] = VariableItem(names[i], kDisplayValueReadOnly);
  return items;
}

}  // namespace menus
