// Validity of a variable without touching the host's variable object.
#pragma once
#include <string>

#include "frame/routines.h"

namespace frame {

// Runs the variable's routine against a stand-in that forwards its identity and value to the
// host's object and keeps every attribute write to itself; answers the last validity written,
// or true where the routine writes none (also for a name that is no variable).
bool ProbeValidity(const items::KernelArg& Kernel, const items::ModelArg& ComponentModel,
                   const std::string& Name, items::VarObj& Obj);

}  // namespace frame
