/*
 * Puts a method's label and help text on the host's method object through checked calls and
 * returns that object to the attribute routine; the routines differ in which property is put first
 * and whether there is a help text.
 */
#include "methods/runtime/attributes.h"

#include <string>

#include "frame/checked.h"

namespace methods {

using host::IHartMethod;

items::MethodObj LabelThenHelp(items::MethodObj& Obj, std::string_view label,
                               std::string_view help) {
  frame::Call(Obj, &IHartMethod::put_Label, std::string(label));
  frame::Call(Obj, &IHartMethod::put_Help, std::string(help));
  return Obj;
}

items::MethodObj HelpThenLabel(items::MethodObj& Obj, std::string_view help,
                               std::string_view label) {
  frame::Call(Obj, &IHartMethod::put_Help, std::string(help));
  frame::Call(Obj, &IHartMethod::put_Label, std::string(label));
  return Obj;
}

items::MethodObj LabelOnly(items::MethodObj& Obj, std::string_view label) {
  frame::Call(Obj, &IHartMethod::put_Label, std::string(label));
  return Obj;
}

}  // namespace methods
