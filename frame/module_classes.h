// The creatable classes of the module.
#pragma once
#include <span>

#include "platform/com.h"

namespace frame {

struct ClassEntry {
  platform::Guid clsid;
  platform::ComPtr<platform::IClassFactory> (*factory)(platform::ModuleCounter&);
  const char* name;  // readable class name
};

std::span<const ClassEntry> ModuleClasses();

}  // namespace frame
