// The class objects of the host's record classes, registered with the platform while a host
// lives, so that the component creates its records by class id as it would in a real host.
#include "refhost/factories.h"

#include <algorithm>
#include <iterator>

#include "host/classes.h"
#include "refhost/method_context.h"
#include "refhost/model.h"

namespace refhost::detail {
namespace {

// Lets the component create host records by class id. A table ties each class id to a name and a
// maker function; registering walks the table, builds one class object per entry around the host's
// shared core, and returns the cookies that later undo it. A creation request then reaches the
// class object, passes through the core, which may log it or let a planned fault fail it, and only
// then builds the record. The same table answers whether a class name is creatable, so that answer
// follows the table when an entry is added.
template <class T>
class Factory final : public Implements<Factory<T>, platform::IClassFactory>, public HostObject {
 public:
  Factory(CorePtr core, const char* className) : HostObject(std::move(core)), name_(className) {}

  // Logged as `create <class>`; a planned fault fails it and no object is made.
  HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** out) override {
    // The two refusals below come before the core is asked, so they are neither logged nor counted
    // and use up no planned fault.
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // The out pointer was cleared above because a planned fault returns here without running the
    // body; the caller then finds null beside the failure code.
    return core().Creation(name_, [&] {
      // The local reference keeps the new record alive during the query. If the record lacks the
      // interface asked for, that reference was the only one and the record goes when the body
      // returns.
      ComPtr<T> object = platform::MakeObject<T>(corePtr());
      return object->QueryInterface(iid, out);
    });
  }
  // Accepted without keeping a count, so a lock does not hold off RevokeFactories.
  HRESULT LockServer(bool) override { return S_OK; }
  std::string Describe() const override { return name_; }
  nlohmann::json Json() const override { return nullptr; }

 private:
  // Points at the table's string literal and is not copied, so a name passed here must outlive the
  // factory.
  const char* name_;
};

// A plain function pointer makes the records, so that entries for different record types fit in
// one array.
struct ClassEntry {
  platform::Guid clsid;
  const char* name;
  ComPtr<platform::IClassFactory> (*make)(const CorePtr&, const char*);
};

template <class T>
ComPtr<platform::IClassFactory> Make(const CorePtr& core, const char* name) {
  return platform::MakeObject<Factory<T>>(core, name);
}

// Writes the class id, the logged name and the maker from one word: ENTRY(HartMenu, Menu) gives
// host::clsid::HartMenu, "HartMenu" and &Make<Menu>.
#define ENTRY(Class, Impl) {host::clsid::Class, #Class, &Make<Impl>},
const ClassEntry kClasses[] = {
    ENTRY(HartItemRef, ItemRef)                        //
    ENTRY(HartReferenceList, ReferenceList)            //
    ENTRY(HartVariable, Variable)                      //
    ENTRY(HartCommand, Command)                        //
    ENTRY(HartMenu, Menu)                              //
    ENTRY(HartMethod, Method)                          //
    ENTRY(HartCollection, Collection)                  //
    ENTRY(HartItemArray, ItemArray)                    //
    ENTRY(HartUnitRelation, UnitRelation)              //
    ENTRY(HartRefreshRelation, RefreshRelation)        //
    ENTRY(HartWriteAsOneRelation, WriteAsOneRelation)  //
    ENTRY(HartVarType, VarType)                        //
    ENTRY(HartEnumValue, EnumValue)                    //
    ENTRY(HartBitEnumValue, BitEnumValue)              //
    ENTRY(HartStatusClassSet, StatusClassSet)          //
    ENTRY(HartOutputClassList, OutputClassList)        //
    ENTRY(HartOutputClass, OutputClass)                //
    ENTRY(HartValueSet, ValueSet)                      //
    ENTRY(HartElementList, ElementList)                //
    ENTRY(HartElement, Element)                        //
    ENTRY(HartMemberList, MemberList)                  //
    ENTRY(HartMember, Member)                          //
    ENTRY(HartTransaction, Transaction)                //
    ENTRY(HartDataItemList, DataItemList)              //
    ENTRY(HartDataItem, DataItem)                      //
    ENTRY(HartResponseCodeList, ResponseCodeList)      //
    ENTRY(HartResponseCode, ResponseCode)              //
    ENTRY(HartMenuItemList, MenuItemList)              //
    ENTRY(HartMenuItem, MenuItem)                      //
    ENTRY(HartItemRefList, ItemRefList)                //
    ENTRY(HartRelationMemberList, RelationMemberList)  //
    ENTRY(HartRelationMember, RelationMember)          //
    ENTRY(HartMethodLocal, MethodLocal)                //
    {kHartEditDisplay, "HartEditDisplay", &Make<EditDisplay>},
};
#undef ENTRY

}  // namespace

// An entry the platform refuses is passed over without an error, so there can be fewer cookies
// than table entries. Each factory shares ownership of the core, which therefore lives at least as
// long as any factory does.
std::vector<std::uint32_t> RegisterFactories(const CorePtr& core) {
  std::vector<std::uint32_t> cookies;
  for (const ClassEntry& entry : kClasses) {
    std::uint32_t cookie = 0;
    ComPtr<platform::IClassFactory> factory = entry.make(core, entry.name);
    if (SUCCEEDED(platform::RegisterClassObject(entry.clsid, factory.get(), &cookie)))
      cookies.push_back(cookie);
  }
  return cookies;
}

void RevokeFactories(const std::vector<std::uint32_t>& cookies) {
  for (std::uint32_t cookie : cookies) platform::RevokeClassObject(cookie);
}

// Compares whole names, case included; an empty name matches no entry.
bool IsHostClass(std::string_view name) {
  return std::any_of(std::begin(kClasses), std::end(kClasses),
                     [&](const ClassEntry& entry) { return name == entry.name; });
}

}  // namespace refhost::detail
