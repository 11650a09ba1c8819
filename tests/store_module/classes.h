// The classes that the store's test module registers: two, their ids made from the path of
// the module's file, so that every copy of the module registers classes of its own. Shared by
// the module and the tests that check what its copies left in the store.
#pragma once
#include <string>
#include <vector>

#include "platform/registration_store.h"

namespace store_module {

inline std::vector<platform::ClassRegistration> ClassesOf(const std::string& module) {
  std::vector<platform::ClassRegistration> classes;
  for (const char* which : {"First", "Second"})
    classes.push_back({platform::Guid::FromName(module + " " + which),
                       std::string("StoreModule.") + which, module, "Both", platform::Guid{},
                       "1.0"});
  return classes;
}

}  // namespace store_module
