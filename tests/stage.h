// Stages the host's items as a test needs them: an item registered by hand, and item arrays and
// collections given the elements or members of the test. Each array or collection is evaluated
// first, so that the host does not compute it again later, and then given what the test needs,
// written through the host's own records.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/classes.h"
#include "refhost/refhost.h"

namespace testing_support {

using platform::ComPtr;

// These hand back an object, so they throw when a host call fails (see fixture.h).
inline void Made(HRESULT hr, const std::string& what) {
  if (FAILED(hr)) throw std::runtime_error(what + " failed: " + platform::DescribeResult(hr));
}

// A new host record of the class `clsid`.
template <class I>
ComPtr<I> NewRecord(const platform::Guid& clsid) {
  ComPtr<I> out;
  Made(platform::CreateInstance(clsid, &out), "creating a host record");
  return out;
}

// A new item reference.
inline ComPtr<host::IHartItemRef> NewRef(const std::string& name, std::int32_t kind) {
  auto ref = NewRecord<host::IHartItemRef>(host::clsid::HartItemRef);
  Made(ref->Init(name, kind), "the reference to " + name);
  return ref;
}
inline ComPtr<host::IHartItemRef> NewRef(const std::string& name, host::ReferenceKind kind) {
  return NewRef(name, host::Int(kind));
}

// Registers an item of the host class `cls` under a name, as the component's registries do.
template <class I>
ComPtr<I> Register(refhost::Host& host, const platform::Guid& cls, const std::string& name,
                   host::ReferenceKind kind) {
  auto item = NewRecord<I>(cls);
  Made(item->put_Reference(NewRef(name, kind).get()), "registering " + name);
  ComPtr<host::IHartItem> view;
  Made(item->get_AsItem(view.put()), "registering " + name);
  ComPtr<host::IHartItemList> list;
  Made(host.ComponentModel()->get_Items(list.put()), "registering " + name);
  Made(list->Add(view.get()), "registering " + name);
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

// The elements or members of a test, replacing what the item's own evaluation wrote. Call
// Elements and Members through ASSERT_NO_FATAL_FAILURE.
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
