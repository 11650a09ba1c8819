// Identity of the component's classes and the bookkeeping of the module.
#pragma once
#include "host/component_ids.h"
#include "platform/com.h"

namespace frame {

// The identifiers a host knows the component by (host/component_ids.h).
using host::_DDDataModel;
using host::CLSID_DDDataModel;
using host::CLSID_KernelInformation;
using host::LIBID_Component;

// Live objects and server locks of this module.
platform::ModuleCounter& Module();

// An address inside this module's image, naming the module to the platform (its resources,
// its file and folder).
const void* ThisModule();

}  // namespace frame
