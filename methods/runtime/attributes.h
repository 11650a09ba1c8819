// A method's attributes: its label and help, each one string, each put once, in the order the
// method's description gives. Kernel and ComponentModel are not used.
//
//   MethodObj MethodAttrs_dac_trim(KernelArg, ModelArg, MethodObj& Obj) {
//     return methods::LabelThenHelp(Obj, kLabel, kHelp);
//   }
#pragma once
#include <string_view>

#include "frame/routines.h"

namespace methods {

items::MethodObj LabelThenHelp(items::MethodObj& Obj, std::string_view label,
                               std::string_view help);
items::MethodObj HelpThenLabel(items::MethodObj& Obj, std::string_view help,
                               std::string_view label);
items::MethodObj LabelOnly(items::MethodObj& Obj, std::string_view label);

}  // namespace methods
