/*
 * Finds the routine for an item by the item's name and runs it on the caller's object. One table
 * per item kind is filled at compile time from the catalogue, pairing each name with a function
 * pointer. The attribute and relation dispatchers, except the one for edit displays, hand their
 * table to the shared Dispatch template, which stores the routine's result in the caller's
 * variable and returns it. Method bodies have a table and loop of their own, because they return
 * nothing and can end early by throwing MethodEnded.
 */
#include "frame/dispatch.h"

#include <string_view>

namespace frame {
namespace {

// Obj is the host interface of one item kind, so a routine for another kind cannot be entered in
// the table by mistake.
template <class Obj>
struct Entry {
  std::string_view name;
  ComPtr<Obj> (*routine)(KernelArg, ModelArg, ComPtr<Obj>&);
};

// Linear, exact lookup in catalogue order; Obj is assigned only once the routine returned.
template <class Obj, std::size_t N>
ComPtr<Obj> Dispatch(const Entry<Obj> (&table)[N], KernelArg Kernel, ModelArg ComponentModel,
                     const std::string& Name, ComPtr<Obj>& Obj_) {
  // Views compare by length and content, so a name that is only a prefix of an entry does not
  // match.
  const std::string_view name = Name;
  for (const Entry<Obj>& e : table) {
    if (e.name == name) {
      // The routine works on the caller's variable by reference. If it throws, the assignment
      // below is skipped, but whatever it already wrote through Obj_ stays.
      ComPtr<Obj> result = e.routine(Kernel, ComponentModel, Obj_);
      Obj_ = std::move(result);
      // The first equal name wins; a later duplicate in the catalogue would never be reached.
      break;
    }
  }
  // For an unknown name this is the object exactly as passed in, with no error raised.
  return Obj_;
}

// An entry VARIABLE(drift_limit) would become {"drift_limit", &VarAttrs_drift_limit}: text and
// routine come from one token, so they cannot drift apart. The other tables are built the same
// way.
constexpr Entry<host::IHartVariable> kVariables[] = {
#define VARIABLE(n) {#n, &VarAttrs_##n},
#include "frame/catalogue.def"
};
constexpr Entry<host::IHartCommand> kCommands[] = {
#define COMMAND(n) {#n, &CmdAttrs_##n},
#include "frame/catalogue.def"
};
constexpr Entry<host::IHartMenu> kMenus[] = {
#define MENU(n) {#n, &MenuAttrs_##n},
#include "frame/catalogue.def"
};
constexpr Entry<host::IHartMethod> kMethods[] = {
#define METHOD(n) {#n, &MethodAttrs_##n},
#include "frame/catalogue.def"
};
constexpr Entry<host::IHartUnitRelation> kUnitRelations[] = {
#define UNIT_RELATION(n) {#n, &UnitSpecifier_##n},
#include "frame/catalogue.def"
};
constexpr Entry<host::IHartRefreshRelation> kRefreshRelations[] = {
#define REFRESH_RELATION(n) {#n, &RefreshSpecifier_##n},
#include "frame/catalogue.def"
};
constexpr Entry<host::IHartWriteAsOneRelation> kWriteAsOneRelations[] = {
#define WRITE_AS_ONE_RELATION(n) {#n, &WriteAsOneSpecifier_##n},
#include "frame/catalogue.def"
};
constexpr Entry<host::IHartItemArray> kItemArrays[] = {
#define ITEM_ARRAY(n) {#n, &ArrayAttrs_##n},
#include "frame/catalogue.def"
};
constexpr Entry<host::IHartCollection> kCollections[] = {
#define COLLECTION(n) {#n, &CollectionAttrs_##n},
#include "frame/catalogue.def"
};

struct BodyEntry {
  std::string_view name;
  void (*body)(KernelArg, ModelArg, const std::string&, ItemObj&, const bool&);
};
// Built from the same METHOD entries as kMethods, so a method in the catalogue needs both a
// MethodAttrs_ and a MethodBody_ routine.
constexpr BodyEntry kMethodBodies[] = {
#define METHOD(n) {#n, &MethodBody_##n},
#include "frame/catalogue.def"
};

}  // namespace

VarObj DispatchVarAttrs(KernelArg Kernel, ModelArg ComponentModel, const std::string& Name,
                        VarObj& Obj) {
  return Dispatch(kVariables, Kernel, ComponentModel, Name, Obj);
}
CmdObj DispatchCmdAttrs(KernelArg Kernel, ModelArg ComponentModel, const std::string& Name,
                        CmdObj& Obj) {
  return Dispatch(kCommands, Kernel, ComponentModel, Name, Obj);
}
MenuObj DispatchMenuAttrs(KernelArg Kernel, ModelArg ComponentModel, const std::string& Name,
                          MenuObj& Obj) {
  return Dispatch(kMenus, Kernel, ComponentModel, Name, Obj);
}
// The description has no edit displays: every name is unknown here.
ComPtr<host::IHartEditDisplay> DispatchEditDisplayAttrs(KernelArg, ModelArg, const std::string&,
                                                        ComPtr<host::IHartEditDisplay>& Obj) {
  return Obj;
}
MethodObj DispatchMethodAttrs(KernelArg Kernel, ModelArg ComponentModel, const std::string& Name,
                              MethodObj& Obj) {
  return Dispatch(kMethods, Kernel, ComponentModel, Name, Obj);
}
UnitObj DispatchUnitSpecifier(KernelArg Kernel, ModelArg ComponentModel, const std::string& Name,
                              UnitObj& Obj) {
  return Dispatch(kUnitRelations, Kernel, ComponentModel, Name, Obj);
}
RefreshObj DispatchRefreshSpecifier(KernelArg Kernel, ModelArg ComponentModel,
                                    const std::string& Name, RefreshObj& Obj) {
  return Dispatch(kRefreshRelations, Kernel, ComponentModel, Name, Obj);
}
WriteAsOneObj DispatchWriteAsOneSpecifier(KernelArg Kernel, ModelArg ComponentModel,
                                          const std::string& Name, WriteAsOneObj& Obj) {
  return Dispatch(kWriteAsOneRelations, Kernel, ComponentModel, Name, Obj);
}
ArrayObj DispatchArrayAttrs(KernelArg Kernel, ModelArg ComponentModel, const std::string& Name,
                            ArrayObj& Obj) {
  return Dispatch(kItemArrays, Kernel, ComponentModel, Name, Obj);
}
CollectionObj DispatchCollectionAttrs(KernelArg Kernel, ModelArg ComponentModel,
                                      const std::string& Name, CollectionObj& Obj) {
  return Dispatch(kCollections, Kernel, ComponentModel, Name, Obj);
}

}  // namespace frame

namespace items {

// An unknown name runs nothing and returns normally.
void DispatchMethodBody(KernelArg Kernel, ModelArg ComponentModel, const std::string& Name,
                        ItemObj& Obj, const bool& InAbort) {
  const std::string_view name = Name;
  for (const frame::BodyEntry& e : frame::kMethodBodies) {
    if (e.name == name) {
      // Only MethodEnded stops here; a HostFailure or another exception from the body passes on to
      // the caller.
      try {
        e.body(Kernel, ComponentModel, Name, Obj, InAbort);
      } catch (const MethodEnded&) {
        // the body ran its abort list and ended there
      }
      // Reached after a normal end and after MethodEnded alike; the void return does not tell the
      // two apart.
      return;
    }
  }
}

}  // namespace items
