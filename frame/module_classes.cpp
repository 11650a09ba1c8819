/*
 * Lists the creatable classes in one constant table, each row pairing a class id with a function
 * that makes its factory; class lookup, registration and unregistration all walk this same table.
 */
#include "frame/module_classes.h"

#include "frame/component.h"
#include "frame/datamodel.h"
#include "frame/kernel_information.h"

namespace frame {
namespace {

template <class Class>
platform::ComPtr<platform::IClassFactory> FactoryOf(platform::ModuleCounter& module) {
  return platform::MakeObject<platform::SimpleClassFactory<Class>>(module);
}

constexpr ClassEntry kClasses[] = {
    {CLSID_KernelInformation, &FactoryOf<KernelInformation>, "KernelInformation"},
    {CLSID_DDDataModel, &FactoryOf<DDDataModel>, "DDDataModel"},
};

}  // namespace

std::span<const ClassEntry> ModuleClasses() {
  return kClasses;
}

}  // namespace frame
