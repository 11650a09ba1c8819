// Stages the host's items as a test needs them: an item registered by hand, and item arrays and
// collections given the elements or members of the test. Each array or collection is evaluated
// first, so that the host does not compute it again later, and then given what the test needs,
// written through the host's own records.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "host/classes.h"
#include "refhost/refhost.h"

namespace testing_support {

using platform::ComPtr;

template <class I>
ComPtr<I> NewRecord(const platform::Guid& clsid) {
  ComPtr<I> out;
  EXPECT_EQ(platform::CreateInstance(clsid, &out), S_OK);
  return out;
}

inline ComPtr<host::IHartItemRef> NewRef(const std::string& name, std::int32_t kind) {
  auto ref = NewRecord<host::IHartItemRef>(host::clsid::HartItemRef);
  EXPECT_EQ(ref->Init(name, kind), S_OK);
  return ref;
}

// Registers an item of the host class `cls` under a name, as the component's registries do.
template <class I>
ComPtr<I> Register(refhost::Host& host, const platform::Guid& cls, const std::string& name,
                   host::ReferenceKind kind) {
  auto item = NewRecord<I>(cls);
  EXPECT_EQ(item->put_Reference(NewRef(name, host::Int(kind)).get()), S_OK);
  ComPtr<host::IHartItem> view;
  EXPECT_EQ(item->get_AsItem(view.put()), S_OK);
  ComPtr<host::IHartItemList> list;
  EXPECT_EQ(host.ComponentModel()->get_Items(list.put()), S_OK);
  EXPECT_EQ(list->Add(view.get()), S_OK);
  return item;
}

struct Element {
  std::int16_t index;
  const char* collection;
};
struct Member {
  const char* name;
  const char* item;
  std::int32_t kind;
};

// The elements or members of a test, replacing what the item's own evaluation wrote.
class Stage {
 public:
  explicit Stage(refhost::Host& h) : host_(h) {}

  void Elements(const std::string& array, std::initializer_list<Element> elements) {
    ASSERT_EQ(host_.Evaluate(array), S_OK);
    ComPtr<host::IHartItemArray> target;
    ASSERT_EQ(host_.Find(array)->get_AsItemArray(target.put()), S_OK);
    auto list = NewRecord<host::IHartElementList>(host::clsid::HartElementList);
    for (const Element& e : elements) {
      auto element = NewRecord<host::IHartElement>(host::clsid::HartElement);
      ASSERT_EQ(element->put_Index(e.index), S_OK);
      ASSERT_EQ(element->putref_Reference(NewRef(e.collection, 9).get()), S_OK);
      ASSERT_EQ(list->Add(element.get(), 0, 0), S_OK);
    }
    ASSERT_EQ(target->putref_Elements(list.get()), S_OK);
  }

  void Members(const std::string& collection, const std::vector<Member>& members) {
    ASSERT_EQ(host_.Evaluate(collection), S_OK);
    ComPtr<host::IHartCollection> target;
    ASSERT_EQ(host_.Find(collection)->get_AsCollection(target.put()), S_OK);
    auto list = NewRecord<host::IHartMemberList>(host::clsid::HartMemberList);
    for (const Member& m : members) {
      auto member = NewRecord<host::IHartMember>(host::clsid::HartMember);
      ASSERT_EQ(member->put_Name(m.name), S_OK);
      ASSERT_EQ(member->putref_Reference(NewRef(m.item, m.kind).get()), S_OK);
      ASSERT_EQ(list->Add(member.get()), S_OK);
    }
    ASSERT_EQ(target->putref_Members(list.get()), S_OK);
  }

 private:
  refhost::Host& host_;
};

}  // namespace testing_support
