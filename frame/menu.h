// The menu builder. A menu is data: its label and its items in order, each naming a variable, a
// sub-menu or a method, or reaching a member of an item-array element through an array path,
// with the options it switches on. Each MenuAttrs_ routine is its constexpr table and one call:
//
//   constexpr MenuItem kDriftAlertItems[] = {
//       VariableItem("drift_alert_option_code", kDisplayValue),
//       VariableItem("drift_limit", kDisplayValue),
//   };
//   constexpr MenuData kDriftAlert{"Drift Alert", kDriftAlertItems};
//   MenuObj MenuAttrs_MENU_drift_alert(KernelArg Kernel, ModelArg ComponentModel, MenuObj& Obj) {
//     return BuildMenu<kDriftAlert>(Kernel, ComponentModel, Obj);
//   }
//
// The builder writes the host records in the fixed order of the host protocol: the label; a new,
// empty item list in place of any earlier one; then each item: a new menu item, its reference
// (a new reference by name and kind, or the member an array path resolves to at that moment, or
// Nothing after the path's reports), OptionDisplayValue then OptionReadOnly as far as the item
// has them, and the item appended to the list read anew from the menu.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "frame/array_path.h"
#include "frame/diagnostics.h"
#include "frame/routines.h"
#include "host/kinds.h"

namespace frame {

// The options a menu item switches on; an option it leaves off keeps the host's default.
struct MenuOptions {
  bool displayValue = false;
  bool readOnly = false;
};
inline constexpr MenuOptions kNoOptions{};
inline constexpr MenuOptions kDisplayValue{true, false};
inline constexpr MenuOptions kReadOnly{false, true};
inline constexpr MenuOptions kDisplayValueReadOnly{true, true};

struct MenuItem {
  enum class Form : std::uint8_t { Named, Path };
  Form form = Form::Named;
  std::string_view name{};  // Named: the item name
  host::ReferenceKind kind = host::ReferenceKind::Variable;
  ArrayPath path{};  // Path: the path and the messages of its site
  ReferenceSite site{};
  MenuOptions options{};
};

// A variable, a sub-menu or a method, named by its item name.
constexpr MenuItem VariableItem(std::string_view name, MenuOptions options) {
  return {MenuItem::Form::Named, name, host::ReferenceKind::Variable, {}, {}, options};
}
constexpr MenuItem SubMenuItem(std::string_view name, MenuOptions options = kNoOptions) {
  return {MenuItem::Form::Named, name, host::ReferenceKind::Menu, {}, {}, options};
}
constexpr MenuItem MethodItem(std::string_view name) {
  return {MenuItem::Form::Named, name, host::ReferenceKind::Method, {}, {}, kNoOptions};
}
// The member an array path names at evaluation time; `site` holds its messages.
constexpr MenuItem PathItem(const ReferenceSite& site, const ArrayPath& path, MenuOptions options) {
  return {MenuItem::Form::Path, {}, host::ReferenceKind::ItemArray, path, site, options};
}

struct MenuData {
  std::string_view label;  // the whole label, multilingual texts as one string
  std::span<const MenuItem> items;
};

// The form every table must have; checked at compile time by BuildMenu: a named item has a name
// and is a variable, a menu or a method; a path item has its site; a method item takes no option
// and a sub-menu item shows no value; a variable or path item is read-only only where it shows
// its value.
constexpr bool WellFormed(const MenuData& menu) {
  using host::ReferenceKind;
  for (const MenuItem& item : menu.items) {
    const bool named = item.form == MenuItem::Form::Named;
    if (named == item.name.empty()) return false;
    if (named != item.site.nothing.empty()) return false;
    if (named && item.kind != ReferenceKind::Variable && item.kind != ReferenceKind::Menu &&
        item.kind != ReferenceKind::Method)
      return false;
    if (named && item.kind == ReferenceKind::Method &&
        (item.options.displayValue || item.options.readOnly))
      return false;
    if (named && item.kind == ReferenceKind::Menu && item.options.displayValue) return false;
    const bool shown = !named || item.kind == ReferenceKind::Variable;
    if (shown && item.options.readOnly && !item.options.displayValue) return false;
  }
  return !menu.label.empty();
}

// Writes the menu into Obj and returns Obj. A failing host call ends it with a HostFailure; what
// was written before stays written, and the item being built is not added.
items::MenuObj WriteMenu(const items::KernelArg& Kernel, const items::ModelArg& ComponentModel,
                         items::MenuObj& Obj, const MenuData& menu);

template <const MenuData& Menu>
items::MenuObj BuildMenu(const items::KernelArg& Kernel, const items::ModelArg& ComponentModel,
                         items::MenuObj& Obj) {
  static_assert(WellFormed(Menu),
                "named items need a name and a kind a menu names, path items need a site, "
                "methods take no option and sub-menus show no value");
  return WriteMenu(Kernel, ComponentModel, Obj, Menu);
}

}  // namespace frame
