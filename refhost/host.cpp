/*
 * Assembles a reference host around a component's data model and offers the outside its controls:
 * filling the catalogue, evaluating items, setting values, reading the log, planning faults and
 * dumping the result. The state lives in one shared core, and the members here mostly pass through
 * to it. A caller constructs the host, runs InitAll so that the model registers its items, and
 * then finds, evaluates or dumps them. The objects made here own the core while the core owns
 * them, so the destructor has to break that ring by hand.
 */
#include "refhost/factories.h"
#include "refhost/host_state.h"
#include "refhost/model.h"

namespace refhost {

using detail::Core;
using nlohmann::json;

namespace detail {
long LiveCount();
}

Host::Host(ComPtr<host::IDDDataModel> model) : state_(std::make_unique<State>()) {
  auto core = std::make_shared<Core>();
  core->model = std::move(model);
  // Copies the defaults into this host's own map, so a later SetValue leaves other hosts alone.
  for (const auto& [name, value] : DefaultValues()) core->values[name] = value;
  core->componentModel = platform::MakeObject<detail::ComponentModelObject>(core);
  core->kernel = platform::MakeObject<detail::KernelObject>(core);
  core->commandList = platform::MakeObject<detail::ReferenceList>(core);
  core->relationList = platform::MakeObject<detail::ReferenceList>(core);
  // Registered once the core has its model, kernel and lists, so a record created by class id
  // meets a complete core.
  state_->cookies = detail::RegisterFactories(core);
  state_->core = std::move(core);
}

// Every object holds the core; the core lets go of the objects it holds so that they go.
Host::~Host() {
  // Goes first, so that no new record can be created by class id on a core that is being emptied.
  detail::RevokeFactories(state_->cookies);
  Core& core = *state_->core;
  core.relationList = nullptr;
  core.commandList = nullptr;
  core.kernel = nullptr;
  core.componentModel = nullptr;
  core.model = nullptr;
}

const ComPtr<host::IDDDataModel>& Host::Model() const {
  return state_->core->model;
}
ComPtr<host::IHartKernel> Host::Kernel() const {
  return state_->core->kernel;
}
ComPtr<host::IHartComponentModel> Host::ComponentModel() const {
  return state_->core->componentModel;
}
ComPtr<host::IHartReferenceList> Host::CommandList() const {
  return state_->core->commandList;
}
ComPtr<host::IHartReferenceList> Host::RelationList() const {
  return state_->core->relationList;
}

// Runs the model's steps in table order and stops at the first failure, returning its code.
// Nothing is rolled back here, so what earlier steps did stays. Without a model it gives E_POINTER
// before any step.
HRESULT Host::InitAll() {
  using Member = HRESULT (host::IDDDataModel::*)(
      host::IHartComponentModel*, host::IHartReferenceList*, host::IHartReferenceList*);
  static constexpr Member kMembers[] = {
      &host::IDDDataModel::InitVariables,    &host::IDDDataModel::InitCommands,
      &host::IDDDataModel::InitCollections,  &host::IDDDataModel::InitMenus,
      &host::IDDDataModel::InitEditDisplays, &host::IDDDataModel::InitMethods,
      &host::IDDDataModel::InitRelations,    &host::IDDDataModel::InitArrays,
  };
  Core& core = *state_->core;
  if (!core.model) return E_POINTER;
  for (Member member : kMembers) {
    // The member pointer needs the raw model pointer on its left, hence the get() before the
    // arrow.
    HRESULT hr = (core.model.get()->*member)(core.componentModel.get(), core.commandList.get(),
                                             core.relationList.get());
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// The kind -1 accepts an item of any kind; where a name was registered twice, the later item is
// found. An unknown name gives null. No evaluation is asked for here.
ComPtr<host::IHartItem> Host::Find(const std::string& name) const {
  detail::ItemBase* item = state_->core->FindItem(name, -1);
  return item ? ComPtr<host::IHartItem>(item->View()) : nullptr;
}

// A negative kind lists the whole catalogue. Names are not made unique, so one registered twice
// can appear twice.
std::vector<std::string> Host::ItemNames(std::int32_t kind) const {
  std::vector<std::string> names;
  const Core& core = *state_->core;
  if (!core.componentModel) return names;
  for (const detail::ItemBase* item : core.componentModel->Items().Items())
    if (kind < 0 || host::Int(item->Kind()) == kind)
      names.push_back(detail::InfoOf(item->Reference()).name);
  return names;
}

HRESULT Host::Evaluate(const std::string& name) {
  detail::ItemBase* item = state_->core->FindItem(name, -1);
  if (!item) return E_INVALIDARG;
  // Keeps the item alive while the component's code runs on it.
  ComPtr<host::IHartItem> hold(item->View());
  return state_->core->Evaluate(*item);
}

// Carries on past failures but reports the first: if the second and fifth items fail, the code,
// the name in failed and the last value read are those of the second. When nothing fails, failed
// is left untouched.
HRESULT Host::EvaluateAll(std::string* failed) {
  Core& core = *state_->core;
  HRESULT first = S_OK;
  std::optional<ValueRead> firstRead;
  std::vector<ComPtr<host::IHartItem>> hold;
  // References are gathered before anything is evaluated, because evaluation runs component code
  // that could change the catalogue during the walk.
  for (detail::ItemBase* item : core.componentModel->Items().Items())
    hold.emplace_back(item->View());
  for (const ComPtr<host::IHartItem>& view : hold) {
    auto* item = dynamic_cast<detail::ItemBase*>(view.get());
    // Skips work done by an earlier call or by a nested evaluation of an item before this one.
    if (item->evaluated) continue;
    std::string name = detail::InfoOf(item->Reference()).name;
    HRESULT hr = core.Evaluate(*item);
    if (FAILED(hr) && SUCCEEDED(first)) {
      first = hr;
      // Saved now because later evaluations overwrite lastRead; it is put back after the loop so
      // that it matches the failure returned.
      firstRead = core.lastRead;
      if (failed) *failed = std::move(name);
    }
  }
  if (FAILED(first)) core.lastRead = std::move(firstRead);
  return first;
}

std::optional<ValueRead> Host::LastValueRead() const {
  return state_->core->lastRead;
}

// Adds the variable if it is new. Items already evaluated are not computed again here and keep the
// attributes they have.
void Host::SetValue(const std::string& name, const Variant& value) {
  state_->core->values[name] = value;
}

Variant Host::Value(const std::string& name) const {
  const auto& values = state_->core->values;
  // Looks up with find, since indexing the map would add an entry for an unknown name, which Dump
  // would then list. Unknown names read as a default Variant.
  auto it = values.find(name);
  return it == values.end() ? Variant() : it->second;
}

void Host::EnableLog(bool on) {
  state_->core->EnableLog(on);
}
bool Host::LogEnabled() const {
  return state_->core->Logging();
}
const std::vector<std::string>& Host::Log() const {
  return state_->core->Log();
}
void Host::ClearLog() {
  state_->core->ClearLog();
}
std::uint64_t Host::CallCount() const {
  return state_->core->Calls();
}

void Host::InjectFault(const Fault& fault) {
  state_->core->InjectFault(fault);
}
void Host::ClearFaults() {
  state_->core->ClearFaults();
}

std::vector<std::string> Host::Errors() const {
  return state_->core->componentModel->Errors().Messages();
}

json Host::Dump() const {
  const Core& core = *state_->core;
  json doc = json::object();
  json values = json::object();
  for (const auto& [name, value] : core.values) values[name] = VariantJson(value);
  doc["values"] = std::move(values);
  doc["catalogue"] = core.componentModel->Items().Json();
  doc["CommandList"] = core.commandList->Json();
  doc["RelationList"] = core.relationList->Json();
  json items = json::object();
  // Items are keyed by name, so of two with the same name the one walked later remains. Nothing is
  // evaluated for the dump; an item shows the properties it holds at this moment.
  for (detail::ItemBase* item : core.componentModel->Items().Items()) {
    // Without a reference there is no name to file the item under.
    if (!item->Reference()) continue;
    items[detail::InfoOf(item->Reference()).name] = item->Properties();
  }
  doc["items"] = std::move(items);
  doc["errors"] = core.componentModel->Errors().Json();
  return doc;
}

// An unknown name gives JSON null, not an empty object.
json Host::ItemJson(const std::string& name) const {
  detail::ItemBase* item = state_->core->FindItem(name, -1);
  return item ? item->Properties() : json(nullptr);
}

// The counter takes no host, so the figure is not limited to the objects of this one.
long Host::LiveObjects() {
  return detail::LiveCount();
}

}  // namespace refhost
