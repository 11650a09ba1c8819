// The eight catalogue registries: each enters every item of its kind into the host's
// component model, in catalogue order.
#include "frame/registries.h"

#include "frame/checked.h"
#include "frame/variable.h"

namespace frame {
namespace {

using namespace host;

// Registers one item: a new item object, a new reference naming it, the reference also in
// `*alsoInto` for the kinds that keep one (an empty list there ends the registry like any
// empty object), then the object's generic view in the component model's item list.
template <class Item>
void RegisterItem(const ComPtr<IHartComponentModel>& model, const platform::Guid& itemClass,
                  const char* name, ReferenceKind kind,
                  const ComPtr<IHartReferenceList>* alsoInto) {
  // No parameter mentions Item, so callers name it explicitly, and itemClass must be a class that
  // provides that interface.
  ComPtr<Item> item = Create<Item>(itemClass);
  ComPtr<IHartItemRef> ref = NewItemRef(name, kind);
  // The test is on the pointer, not on the list behind it: a kind without a list passes nullptr
  // and skips the step, while an empty list still reaches Call.
  if (alsoInto) Call(*alsoInto, &IHartReferenceList::Add, ref.get(), 0, 0);
  // The item gets the same reference object that the list was given; no second one is made.
  Call(item, &Item::put_Reference, ref.get());
  ComPtr<IHartItemList> list = Get(model, &IHartComponentModel::get_Items);
  // The item list is given the generic view, not the kind's own interface. The reference has been
  // put by now, so the item already has its name when it enters the list.
  ComPtr<IHartItem> view = Get(item, &Item::get_AsItem);
  Call(list, &IHartItemList::Add, view.get());
}

// N is deduced from the name array, so a table's length follows the catalogue and there is no
// count to keep in step.
template <class Item, std::size_t N>
void RegisterAll(const ComPtr<IHartComponentModel>& model, const platform::Guid& itemClass,
                 const char* const (&names)[N], ReferenceKind kind,
                 const ComPtr<IHartReferenceList>* alsoInto = nullptr) {
  for (const char* name : names) RegisterItem<Item>(model, itemClass, name, kind, alsoInto);
}

// Turns a catalogue entry into a string literal and a comma, so VARIABLE(drift_limit) adds
// "drift_limit" to its array. Each table below defines one kind's macro and then includes the
// catalogue, which relies on the catalogue expanding the other kinds to nothing and undefining
// them all at its end.
#define NAME(n) #n,
// VARIABLE and its fellows are mere aliases, resolved while the catalogue is being expanded, so
// NAME has to stay defined until the last table is built.
constexpr const char* kVariables[] = {
#define VARIABLE NAME
#include "frame/catalogue.def"
};
constexpr const char* kCommands[] = {
#define COMMAND NAME
#include "frame/catalogue.def"
};
constexpr const char* kMenus[] = {
#define MENU NAME
#include "frame/catalogue.def"
};
constexpr const char* kMethods[] = {
#define METHOD NAME
#include "frame/catalogue.def"
};
constexpr const char* kUnitRelations[] = {
#define UNIT_RELATION NAME
#include "frame/catalogue.def"
};
constexpr const char* kRefreshRelations[] = {
#define REFRESH_RELATION NAME
#include "frame/catalogue.def"
};
constexpr const char* kWriteAsOneRelations[] = {
#define WRITE_AS_ONE_RELATION NAME
#include "frame/catalogue.def"
};
constexpr const char* kItemArrays[] = {
#define ITEM_ARRAY NAME
#include "frame/catalogue.def"
};
constexpr const char* kCollections[] = {
#define COLLECTION NAME
#include "frame/catalogue.def"
};
#undef NAME

}  // namespace

// Also declared in the header, so one variable can be entered by name in just the way
// RegisterVariables enters the whole table.
void RegisterVariable(const ComPtr<IHartComponentModel>& ComponentModel, const char* name) {
  RegisterItem<IHartVariable>(ComponentModel, clsid::HartVariable, name, ReferenceKind::Variable,
                              nullptr);
}

void RegisterVariables(ComPtr<IHartComponentModel> ComponentModel, ComPtr<IHartReferenceList>,
                       ComPtr<IHartReferenceList>) {
  for (const char* name : kVariables) RegisterVariable(ComponentModel, name);
}

void RegisterCommands(ComPtr<IHartComponentModel> ComponentModel,
                      ComPtr<IHartReferenceList> CommandList, ComPtr<IHartReferenceList>) {
  // An empty CommandList stops this at the first command, after its item was created but before
  // that item reaches the model.
  RegisterAll<IHartCommand>(ComponentModel, clsid::HartCommand, kCommands, ReferenceKind::Command,
                            &CommandList);
}

void RegisterCollections(ComPtr<IHartComponentModel> ComponentModel, ComPtr<IHartReferenceList>,
                         ComPtr<IHartReferenceList>) {
  RegisterAll<IHartCollection>(ComponentModel, clsid::HartCollection, kCollections,
                               ReferenceKind::Collection);
}

void RegisterMenus(ComPtr<IHartComponentModel> ComponentModel, ComPtr<IHartReferenceList>,
                   ComPtr<IHartReferenceList>) {
  RegisterAll<IHartMenu>(ComponentModel, clsid::HartMenu, kMenus, ReferenceKind::Menu);
}

void RegisterEditDisplays(ComPtr<IHartComponentModel>, ComPtr<IHartReferenceList>,
                          ComPtr<IHartReferenceList>) {}

void RegisterMethods(ComPtr<IHartComponentModel> ComponentModel, ComPtr<IHartReferenceList>,
                     ComPtr<IHartReferenceList>) {
  RegisterAll<IHartMethod>(ComponentModel, clsid::HartMethod, kMethods, ReferenceKind::Method);
}

// The order is fixed: unit, refresh, then write-as-one relations. With one relation of each kind,
// RelationList gains two references and the model's item list gains three items.
void RegisterRelations(ComPtr<IHartComponentModel> ComponentModel, ComPtr<IHartReferenceList>,
                       ComPtr<IHartReferenceList> RelationList) {
  RegisterAll<IHartUnitRelation>(ComponentModel, clsid::HartUnitRelation, kUnitRelations,
                                 ReferenceKind::UnitRelation, &RelationList);
  RegisterAll<IHartRefreshRelation>(ComponentModel, clsid::HartRefreshRelation, kRefreshRelations,
                                    ReferenceKind::RefreshRelation, &RelationList);
  // No list is passed, so alsoInto stays null and write-as-one relations are entered in the
  // model's item list alone.
  RegisterAll<IHartWriteAsOneRelation>(ComponentModel, clsid::HartWriteAsOneRelation,
                                       kWriteAsOneRelations, ReferenceKind::WriteAsOneRelation);
}

void RegisterArrays(ComPtr<IHartComponentModel> ComponentModel, ComPtr<IHartReferenceList>,
                    ComPtr<IHartReferenceList>) {
  RegisterAll<IHartItemArray>(ComponentModel, clsid::HartItemArray, kItemArrays,
                              ReferenceKind::ItemArray);
}

}  // namespace frame
