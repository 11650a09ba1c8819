#include "frame/module_classes.h"

#include "frame/component.h"
#include "frame/datamodel.h"

namespace frame {
namespace {

template <class Class>
platform::ComPtr<platform::IClassFactory> FactoryOf(platform::ModuleCounter& module) {
  return platform::MakeObject<platform::SimpleClassFactory<Class>>(module);
}

constexpr ClassEntry kClasses[] = {
    {CLSID_DDDataModel, &FactoryOf<DDDataModel>, "DDDataModel"},
};

}  // namespace

std::span<const ClassEntry> ModuleClasses() { return kClasses; }

}  // namespace frame
