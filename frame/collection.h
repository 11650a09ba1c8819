// Collections and item arrays: one wrapper call per host operation, each checked, in the
// host protocol's order.
//
//   Collection c(Obj);
//   c.Help("...");
//   c.Label("...");
//   c.NewMembers();
//   c.Member("DIGITAL_VALUE", "sensor1_digital_value", "", "...");
//
//   ItemArray a(Obj);
//   a.Help("..."); a.Label("..."); a.NewElements();
//   ComPtr<IHartElement> e = a.NewElement(2);
//   ItemArray::Refer(e, NewItemRef("sensor1_measurement", ReferenceKind::Collection));
//   a.Append(e, "description", "help");
//   a.CollectionElement(3, "sensor2_measurement", "description", "help");  // the same at once
#pragma once
#include <cstdint>
#include <string_view>

#include "frame/checked.h"
#include "frame/routines.h"

namespace frame {

using namespace host;
using items::ArrayObj;
using items::CollectionObj;

class Collection {
 public:
  explicit Collection(CollectionObj& Obj) : obj_(Obj) {}

  void Help(std::string_view text);
  void Label(std::string_view text);
  // Attaches a new, empty member list (it replaces the list held before).
  void NewMembers();
  // Adds one member: new HartMember, Name, a new reference to the variable `variable`,
  // Description, Help, then Add to the member list read anew.
  void Member(std::string_view name, std::string_view variable, std::string_view description,
              std::string_view help);
  CollectionObj Done() const { return obj_; }

 private:
  CollectionObj& obj_;
};

class ItemArray {
 public:
  explicit ItemArray(ArrayObj& Obj) : obj_(Obj) {}

  void Help(std::string_view text);
  void Label(std::string_view text);
  // Attaches a new, empty element list (it replaces the list held before).
  void NewElements();
  // A new element carrying its index.
  static ComPtr<IHartElement> NewElement(std::int16_t index);
  // Attaches the reference the element stands for.
  static void Refer(const ComPtr<IHartElement>& element, const ComPtr<IHartItemRef>& ref);
  // Description and help, then appends the element to the element list read anew.
  void Append(const ComPtr<IHartElement>& element, std::string_view description,
              std::string_view help);
  // An element of `index` that refers to the collection named `collection`: new element,
  // Index, a new reference to the collection, Description, Help, then Append.
  void CollectionElement(std::int16_t index, std::string_view collection,
                         std::string_view description, std::string_view help);
  ArrayObj Done() const { return obj_; }

 private:
  ArrayObj& obj_;
};

}  // namespace frame
