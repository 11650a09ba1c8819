// Relations: one wrapper call per host operation, each checked, in the host protocol's order.
// Every list is attached new and fetched back through its getter before each addition.
//
//   UnitRelation u(Obj);
//   u.UnitVariable("drift_limit_units");
//   u.NewItems();
//   u.Item("drift_limit");
//
//   RefreshRelation r(Kernel, ComponentModel, Obj);
//   r.NewRefreshItems();
//   r.RefreshPath(At("dynamic_variables", 1, "DIGITAL_VALUE"), site);  // nothing if unresolved
//   r.NewTriggerItems();
//   r.TriggerItem("sensor_1_type");
//
//   WriteAsOneRelation w(Obj);
//   w.NewItems();
//   w.Member("sensor_1_type");
#pragma once
#include <string_view>

#include "frame/array_path.h"
#include "frame/checked.h"
#include "frame/routines.h"

namespace frame {

using namespace host;
using items::KernelArg;
using items::ModelArg;
using items::RefreshObj;
using items::UnitObj;
using items::WriteAsOneObj;

class UnitRelation {
 public:
  explicit UnitRelation(UnitObj& Obj) : obj_(Obj) {}

  // A new reference to the unit variable, attached as the relation's unit variable.
  void UnitVariable(std::string_view variable);
  // Attaches a new, empty list of the variables that take the unit.
  void NewItems();
  // Adds a new reference to the variable to the list read anew.
  void Item(std::string_view variable);
  UnitObj Done() const { return obj_; }

 private:
  UnitObj& obj_;
};

class RefreshRelation {
 public:
  RefreshRelation(KernelArg Kernel, ModelArg ComponentModel, RefreshObj& Obj)
      : kernel_(std::move(Kernel)), model_(std::move(ComponentModel)), obj_(Obj) {}

  void NewRefreshItems();
  void RefreshItem(std::string_view variable);
  // The variable an array path names, when it resolves to one; else nothing is added and the
  // site's diagnostic is reported.
  void RefreshPath(const ArrayPath& path, const ReferenceSite& site);
  void NewTriggerItems();
  void TriggerItem(std::string_view variable);
  void TriggerPath(const ArrayPath& path, const ReferenceSite& site);
  RefreshObj Done() const { return obj_; }

 private:
  KernelArg kernel_;
  ModelArg model_;
  RefreshObj& obj_;
};

class WriteAsOneRelation {
 public:
  explicit WriteAsOneRelation(WriteAsOneObj& Obj) : obj_(Obj) {}

  // Attaches a new, empty member list.
  void NewItems();
  // A new reference to the variable, a new member holding it, appended to the list read anew.
  void Member(std::string_view variable);
  WriteAsOneObj Done() const { return obj_; }

 private:
  WriteAsOneObj& obj_;
};

}  // namespace frame
