/*
 * Writes a constant menu table into a host menu object: WriteMenu sets the label and a fresh item
 * list, then AppendItem builds and adds one entry at a time, in table order.
 */
#include "frame/menu.h"

#include <string>

#include "frame/checked.h"
#include "frame/variable.h"

namespace frame {

using items::MenuObj;

namespace {

void AppendItem(const KernelArg& Kernel, const ModelArg& ComponentModel, MenuObj& Obj,
                const MenuItem& item) {
  ComPtr<IHartMenuItem> entry = Create<IHartMenuItem>(clsid::HartMenuItem);
  ComPtr<IHartItemRef> ref = item.form == MenuItem::Form::Path
                                 ? ResolveMenuItemPath(Kernel, ComponentModel, item.path, item.site)
                                 : NewItemRef(item.name, item.kind);
  // A path that resolves to nothing gives a null reference here; the item is still added.
  Call(entry, &IHartMenuItem::putref_Reference, ref.get());
  if (item.options.displayValue)
    Call(entry, &IHartMenuItem::SetOption, Int(MenuItemOption::OptionDisplayValue), true);
  if (item.options.readOnly)
    Call(entry, &IHartMenuItem::SetOption, Int(MenuItemOption::OptionReadOnly), true);
  // The list comes from Obj, so it must already have been set there.
  ComPtr<IHartMenuItemList> list = Get(Obj, &IHartMenu::get_Items);
  Call(list, &IHartMenuItemList::Add, entry.get(), 0, 0);
}

}  // namespace

MenuObj WriteMenu(const KernelArg& Kernel, const ModelArg& ComponentModel, MenuObj& Obj,
                  const MenuData& menu) {
  Call(Obj, &IHartMenu::put_Label, std::string(menu.label));
  ComPtr<IHartMenuItemList> list = Create<IHartMenuItemList>(clsid::HartMenuItemList);
  // Has to precede the loop, since AppendItem fetches the list from the menu.
  Call(Obj, &IHartMenu::putref_Items, list.get());
  for (const MenuItem& item : menu.items) AppendItem(Kernel, ComponentModel, Obj, item);
  return Obj;
}

}  // namespace frame
