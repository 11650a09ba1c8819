// The reference host: call log, fault injection, host records, kernel lookups, evaluation on
// demand, the dump, and live-object counting.
#include "refhost/refhost.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "ddhost_process.h"
#include "fixture.h"
#include "host/classes.h"
#include "module_copy.h"
#include "stage.h"

namespace {

using host::IHartItem;
using host::IHartItemRef;
using host::IHartVariable;
using nlohmann::json;
using platform::ComPtr;
using platform::Variant;
using refhost::Fault;
using refhost::Host;
using testing_support::NewRecord;
using testing_support::NewRef;
using testing_support::Register;
namespace clsid = host::clsid;

// A stand-in for the component: records which items the host asked it to evaluate and runs a
// scripted routine for variables.
class FakeModel : public platform::Implements<FakeModel, host::IDDDataModel> {
 public:
  using VarRoutine = std::function<void(host::IHartKernel*, const std::string&, IHartVariable*)>;
  // Names in the order the Compute calls arrive, for items of every kind. The name is appended
  // before the routine runs, so an item that is resolved from inside another item's routine comes
  // after the one that asked for it: "a", then "b".
  std::vector<std::string> evaluated;
  // Empty unless a test sets it, and Run then skips it. It runs for ComputeVarAttrs and for
  // ComputeVarType alike, as both pass an IHartVariable.
  VarRoutine onVariable;

  // Answers E_NOTIMPL and leaves its out parameter unwritten, as do the other dispatch members and
  // the three method and validity calls at the end of the class.
  HRESULT GetTypeInfoCount(std::uint32_t*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(std::uint32_t, std::uint32_t, platform::ITypeInfo**) override {
    return E_NOTIMPL;
  }
  HRESULT GetIDsOfNames(const std::string*, std::uint32_t, std::uint32_t, std::int32_t*) override {
    return E_NOTIMPL;
  }
  HRESULT Invoke(std::int32_t, std::uint32_t, std::uint16_t, std::vector<Variant>&,
                 Variant*) override {
    return E_NOTIMPL;
  }
  HRESULT GetCompilerAttrs(platform::IKeyedCollection**) override { return E_NOTIMPL; }
// Each Init call succeeds and registers nothing, so the items of a host over this model are the
// ones a test registers itself. One macro serves all eight because they share a signature.
#define FAKE_INIT(M)                                                                          \
  HRESULT M(host::IHartComponentModel*, host::IHartReferenceList*, host::IHartReferenceList*) \
      override {                                                                              \
    return S_OK;                                                                              \
  }
  FAKE_INIT(InitVariables)
  FAKE_INIT(InitCommands)
  FAKE_INIT(InitCollections)
  FAKE_INIT(InitMenus)
  FAKE_INIT(InitEditDisplays)
  FAKE_INIT(InitMethods)
  FAKE_INIT(InitRelations)
  FAKE_INIT(InitArrays)
#undef FAKE_INIT
#define FAKE_COMPUTE(M, T)                                                             \
  HRESULT M(host::IHartKernel* k, host::IHartComponentModel*, const std::string& name, \
            host::T** obj, host::T** out) override {                                   \
    evaluated.push_back(name);                                                         \
    Run(k, name, *obj);                                                                \
    *out = *obj;                                                                       \
    (*out)->AddRef();                                                                  \
    return S_OK;                                                                       \
  }
  FAKE_COMPUTE(ComputeArrayAttrs, IHartItemArray)
  FAKE_COMPUTE(ComputeCmdAttrs, IHartCommand)
  FAKE_COMPUTE(ComputeCollectionAttrs, IHartCollection)
  FAKE_COMPUTE(ComputeEditDisplayAttrs, IHartEditDisplay)
  FAKE_COMPUTE(ComputeMenuAttrs, IHartMenu)
  FAKE_COMPUTE(ComputeMethodAttrs, IHartMethod)
  FAKE_COMPUTE(ComputeRefreshSpecifier, IHartRefreshRelation)
  FAKE_COMPUTE(ComputeUnitSpecifier, IHartUnitRelation)
  FAKE_COMPUTE(ComputeVarAttrs, IHartVariable)
  FAKE_COMPUTE(ComputeWriteAsOneSpecifier, IHartWriteAsOneRelation)
  FAKE_COMPUTE(ComputeVarType, IHartVariable)
#undef FAKE_COMPUTE
  HRESULT ExecuteMethodBody(host::IHartKernel*, host::IHartComponentModel*, const std::string&,
                            IHartItem**, const bool*) override {
    return E_NOTIMPL;
  }
  HRESULT ComputeMethodValidity(host::IHartKernel*, host::IHartComponentModel*, const std::string&,
                                host::IHartMethod**, bool*) override {
    return E_NOTIMPL;
  }
  HRESULT ComputeVarValidity(host::IHartKernel*, host::IHartComponentModel*, const std::string&,
                             IHartVariable**, bool*) override {
    return E_NOTIMPL;
  }

 private:
  // FAKE_COMPUTE calls Run for every item type. For an IHartVariable, overload resolution prefers
  // this plain function to the template below, so only variables reach the scripted routine.
  void Run(host::IHartKernel* k, const std::string& name, IHartVariable* v) {
    if (onVariable) onVariable(k, name, v);
  }
  // Lets FAKE_COMPUTE compile for the other item types, for which there is nothing to run. The
  // caller still gets the object it passed in, unchanged, with a reference added for the out
  // pointer.
  template <class T>
  void Run(host::IHartKernel*, const std::string&, T*) {}
};

// A host over the stand-in component, with the records of a few test items.
class RefHostTest : public ::testing::Test {
 protected:
  // The host and the fixture's own pointer go before the count is read, since whatever they still
  // held would be counted as leaked. A derived fixture that keeps host objects in members must
  // release those first and then call this one.
  void TearDown() override {
    host_.reset();
    fake_ = nullptr;
    EXPECT_EQ(live_.Added(), 0) << "host objects leaked";
  }
  // Declared ahead of fake_ and host_ because members are initialised in declaration order: the
  // starting count must be taken before either of them exists.
  testing_support::LiveObjectsAtStart live_;
  ComPtr<FakeModel> fake_ = platform::MakeObject<FakeModel>();
  // The host works on the very object fake_ points to, so a test can set onVariable or read the
  // evaluated names after the host has been made.
  std::unique_ptr<Host> host_ = std::make_unique<Host>(ComPtr<host::IDDDataModel>(fake_.get()));
  Host& host() { return *host_; }

  // This kind is the number 0 in references and dumps, which is why the tests look a variable up
  // with NewRef(name, 0).
  ComPtr<IHartVariable> Variable(const std::string& name) {
    return Register<IHartVariable>(host(), clsid::HartVariable, name,
                                   host::ReferenceKind::Variable);
  }
  // Reads the type through get_Type like any other caller, so it adds a log line and can use up a
  // planned fault. Tests that compare the log clear it after calling this.
  ComPtr<host::IHartVarType> TypeOf(const ComPtr<IHartVariable>& v) {
    ComPtr<host::IHartVarType> type;
    testing_support::Made(v->get_Type(type.put()), "reading the type");
    return type;
  }
  // The log lines written since `from`.
  std::vector<std::string> LogSince(std::size_t from) {
    const auto& log = host().Log();
    return {log.begin() + static_cast<std::ptrdiff_t>(from), log.end()};
  }
};

// ---- call log --------------------------------------------------------------------------

TEST_F(RefHostTest, EachCallLogsOneLineWithItsArguments) {
  auto v = Variable("sensor_1_type");
  auto type = TypeOf(v);
  auto entry = NewRecord<host::IHartEnumValue>(clsid::HartEnumValue);
  ComPtr<host::IHartClassSet> classes;
  ASSERT_EQ(v->get_Classes(classes.put()), S_OK);
  // The line is compared with the last entry of the log only, so a case may make other logged
  // calls first as long as the call under test comes last.
  struct Case {
    std::function<HRESULT()> call;
    std::string line;
  };
  // Together the expected lines fix the log's format. Strings are quoted, with quotes, backslashes
  // and line breaks escaped, while bars and UTF-8 letters stay as they are. Variants carry their
  // subtype, references and items appear as name/kind, other objects as their class name, and a
  // null object as Nothing. A call that fails gets an arrow, its code and the code's name. The
  // cases run in order on the same variable, type and class set.
  const Case cases[] = {
      {[&] { return v->put_Label("Sensor 1 type"); },
       R"(IHartVariable.put_Label("Sensor 1 type"))"},
      {[&] { return v->put_Help("a \"b\" c\\d\ne"); },
       R"(IHartVariable.put_Help("a \"b\" c\\d\ne"))"},
      {[&] { return v->put_Help("Typ|de|Fühlertyp"); },
       "IHartVariable.put_Help(\"Typ|de|Fühlertyp\")"},
      {[&] { return classes->SetClass(3, true); }, "IHartClassSet.SetClass(3, true)"},
      {[&] { return classes->SetClass(13, true); },
       "IHartClassSet.SetClass(13, true) -> 0x80070057 E_INVALIDARG"},
      {[&] { return v->SetHandling(1, false); }, "IHartVariable.SetHandling(1, false)"},
      {[&] { return type->SetMinValue(0, Variant::I2(0)); }, "IHartVarType.SetMinValue(0, I2:0)"},
      {[&] { return type->SetMaxValue(0, Variant::R8(3.3)); },
       "IHartVarType.SetMaxValue(0, R8:3.3)"},
      {[&] { return type->put_Size(3); }, "IHartVarType.put_Size(3)"},
      {[&] { return type->AddEnumValue(2, entry.get()); },
       "IHartVarType.AddEnumValue(2, HartEnumValue)"},
      {[&] { return v->putref_Type(nullptr); }, "IHartVariable.putref_Type(Nothing)"},
      {[&] { return v->putref_Type(type.get()); }, "IHartVariable.putref_Type(HartVarType)"},
      {[&] {
         // The local pointer owns the reference that comes back and releases it when the lambda
         // returns, so the count in TearDown is not disturbed.
         ComPtr<host::IHartVarType> t;
         return v->get_Type(t.put());
       },
       "IHartVariable.get_Type()"},
      {[&] {
         ComPtr<IHartVariable> out;
         return host().Kernel()->ResolveVariable(NewRef("units_code", 0).get(), out.put());
       },
       "IHartKernel.ResolveVariable(units_code/0)"},
      {[&] { return host().CommandList()->Add(NewRef("read_pv", 1).get(), 0, 0); },
       "IHartReferenceList.Add(read_pv/1, 0, 0)"},
      {[&] {
         // Fetching the list and the view logs lines of its own. Add must stay the final call
         // here, as its line is the one compared.
         ComPtr<host::IHartItemList> list;
         host().ComponentModel()->get_Items(list.put());
         ComPtr<IHartItem> view;
         v->get_AsItem(view.put());
         return list->Add(view.get());
       },
       "IHartItemList.Add(sensor_1_type/0)"},
      {[&] {
         // Creation is not a call on an interface, so its line has no interface name, just
         // "create" and the class. The line shows that a plain platform::CreateInstance is served,
         // and logged, by the host.
         ComPtr<host::IHartEnumValue> made;
         return platform::CreateInstance(clsid::HartEnumValue, &made);
       },
       "create HartEnumValue"},
  };
  for (const Case& c : cases) {
    host().ClearLog();
    // The result is dropped on purpose: SetClass(13, true) is meant to fail, and its code is
    // checked through the log line.
    c.call();
    const auto& log = host().Log();
    // Calling back() on an empty vector is undefined, so an empty log has to end the test here.
    ASSERT_FALSE(log.empty()) << c.line;
    EXPECT_EQ(log.back(), c.line);
  }
}

TEST_F(RefHostTest, SharedMemberIsLoggedUnderTheInterfaceItWasCalledThrough) {
  auto v = Variable("tag");
  ComPtr<IHartItem> view;
  ASSERT_EQ(v->get_AsItem(view.put()), S_OK);
  // Clears the lines left by registering the variable and by get_AsItem, so the comparison below
  // sees the two get_Reference calls alone.
  host().ClearLog();
  ComPtr<IHartItemRef> a, b;
  ASSERT_EQ(v->get_Reference(a.put()), S_OK);
  ASSERT_EQ(view->get_Reference(b.put()), S_OK);
  // The variable and its item view hand out one and the same reference object; the interface name
  // in the log is the only difference between the two calls.
  EXPECT_EQ(a, b);
  EXPECT_EQ(host().Log(), (std::vector<std::string>{"IHartVariable.get_Reference()",
                                                    "IHartItem.get_Reference()"}));
}

TEST_F(RefHostTest, LogOffRecordsNothingButStillCountsAndFails) {
  auto v = Variable("tag");
  host().EnableLog(false);
  host().ClearLog();
  // Read after the variable is registered, because those calls count as well. The two puts below
  // then give before + 2, which shows that a call made to fail is counted like any other.
  std::uint64_t before = host().CallCount();
  host().InjectFault(Fault::Nth(2, E_ABORT));
  EXPECT_EQ(v->put_Label("x"), S_OK);
  EXPECT_EQ(v->put_Help("y"), E_ABORT);
  EXPECT_TRUE(host().Log().empty());
  EXPECT_EQ(host().CallCount(), before + 2);
}

// ---- fault injection -------------------------------------------------------------------

TEST_F(RefHostTest, NthCallFailsOnceAndDoesNothing) {
  auto v = Variable("tag");
  host().ClearLog();
  // Counting starts when the fault is planned, not when the host is made: put_Label is call 1 and
  // put_Help is call 2. The fault is then spent, so put_Validity, call 3, goes through.
  host().InjectFault(Fault::Nth(2, E_OUTOFMEMORY));
  EXPECT_EQ(v->put_Label("first"), S_OK);
  EXPECT_EQ(v->put_Help("second"), E_OUTOFMEMORY);
  EXPECT_EQ(v->put_Validity(false), S_OK);
  EXPECT_EQ(host().Log(), (std::vector<std::string>{
                              R"(IHartVariable.put_Label("first"))",
                              R"(IHartVariable.put_Help("second") -> 0x8007000E E_OUTOFMEMORY)",
                              "IHartVariable.put_Validity(false)"}));
  json item = host().ItemJson("tag");
  EXPECT_EQ(item["Label"], "first");
  // A property appears in the item's JSON only once it has been written, so its absence shows that
  // the failed call was stopped before it stored "second".
  EXPECT_FALSE(item.contains("Help"));
}

TEST_F(RefHostTest, PatternFailsTheFirstMatchingCallOnly) {
  auto v = Variable("tag");
  // The pattern is looked for inside the call's text as the log would show it. "a" does not
  // contain it, "b1" does and uses the fault up, and "b2" would match as well but finds no fault
  // left.
  host().InjectFault(Fault::Matching("put_Help(\"b", E_FAIL));
  EXPECT_EQ(v->put_Help("a"), S_OK);
  EXPECT_EQ(v->put_Help("b1"), E_FAIL);
  EXPECT_EQ(v->put_Help("b2"), S_OK);
  EXPECT_EQ(host().ItemJson("tag")["Help"], "b2");
}

TEST_F(RefHostTest, CreationFailsByPatternAndByCount) {
  ComPtr<host::IHartEnumValue> entry;
  // The same text that the log shows for a creation serves as its pattern, so a creation can be
  // made to fail by class name.
  host().InjectFault(Fault::Matching("create HartEnumValue", E_OUTOFMEMORY));
  EXPECT_EQ(platform::CreateInstance(clsid::HartEnumValue, &entry), E_OUTOFMEMORY);
  EXPECT_FALSE(entry);
  ASSERT_FALSE(host().Log().empty());
  EXPECT_EQ(host().Log().back(), "create HartEnumValue -> 0x8007000E E_OUTOFMEMORY");
  // Creations are counted together with interface calls: the next call of any kind is number 1,
  // here the creation of a HartItemRef. The creation after it succeeds because the fault is spent.
  host().InjectFault(Fault::Nth(1, E_FAIL));
  ComPtr<IHartItemRef> ref;
  EXPECT_EQ(platform::CreateInstance(clsid::HartItemRef, &ref), E_FAIL);
  EXPECT_FALSE(ref);
  EXPECT_EQ(platform::CreateInstance(clsid::HartEnumValue, &entry), S_OK);
  EXPECT_TRUE(entry);
}

TEST_F(RefHostTest, SuccessCodeFaultAnswersWithNoObject) {
  auto v = Variable("units_code");
  // A fault with a success code still skips the call itself, so the caller is told S_OK and gets
  // an empty pointer. This is how a test can check code that looks at the result code but might
  // forget to look at the object.
  host().InjectFault(Fault::Matching("IHartVariable.get_Type()", S_OK));
  ComPtr<host::IHartVarType> type;
  EXPECT_EQ(v->get_Type(type.put()), S_OK);
  EXPECT_FALSE(type);
  ASSERT_FALSE(host().Log().empty());
  // An ordinary success is logged without an arrow. The arrow and code appear here although the
  // code is S_OK, which marks the answer as a planned one.
  EXPECT_EQ(host().Log().back(), "IHartVariable.get_Type() -> 0x00000000 S_OK");
  // The fault applied to one call, so reading the type again gives the real object.
  EXPECT_TRUE(TypeOf(v));
}

TEST_F(RefHostTest, ClearFaultsDropsPlannedFaults) {
  auto v = Variable("tag");
  // Nth(1) would strike put_Label and the pattern would strike put_Help, so both puts succeed only
  // if both sorts of fault were dropped.
  host().InjectFault(Fault::Nth(1));
  host().InjectFault(Fault::Matching("put_Help"));
  host().ClearFaults();
  EXPECT_EQ(v->put_Label("x"), S_OK);
  EXPECT_EQ(v->put_Help("y"), S_OK);
}

// ---- host records ----------------------------------------------------------------------

TEST_F(RefHostTest, VariableCarriesATypeUntilAnotherIsPut) {
  auto v = Variable("units_code");
  // A new variable already has a type object, and each read gives that same object, so limits and
  // entries set through it belong to the variable. A menu's item list, by contrast, is empty until
  // one is put.
  auto original = TypeOf(v);
  ASSERT_TRUE(original);
  EXPECT_EQ(TypeOf(v), original);
  auto replacement = NewRecord<host::IHartVarType>(clsid::HartVarType);
  ASSERT_EQ(v->putref_Type(replacement.get()), S_OK);
  EXPECT_EQ(TypeOf(v), replacement);
}

TEST_F(RefHostTest, GetEnumValueFindsTheFirstEntryOfThatValue) {
  auto type = TypeOf(Variable("units_code"));
  // The value goes in twice, once inside the entry and once as the argument of AddEnumValue; the
  // lambda keeps the two equal.
  auto add = [&](std::int32_t value, const std::string& text) {
    auto entry = NewRecord<host::IHartEnumValue>(clsid::HartEnumValue);
    entry->put_Value(value);
    entry->put_Description(text);
    return type->AddEnumValue(value, entry.get());
  };
  ASSERT_EQ(add(32, "degC"), S_OK);
  ASSERT_EQ(add(33, "degF"), S_OK);
  // A second entry for a value is accepted, not refused. It does not replace the first, so looking
  // up 32 still gives "degC" and not "again".
  ASSERT_EQ(add(32, "again"), S_OK);
  ComPtr<host::IHartEnumValue> found;
  ASSERT_EQ(type->GetEnumValue(32, found.put()), S_OK);
  std::string text;
  ASSERT_EQ(found->get_Description(&text), S_OK);
  EXPECT_EQ(text, "degC");
  // A value without an entry is no error: the answer is S_OK with an empty pointer, so a caller
  // has to test the pointer. The pointer still held the "degC" entry before this call, which shows
  // that a miss clears it.
  ASSERT_EQ(type->GetEnumValue(7, found.put()), S_OK);
  EXPECT_FALSE(found);
}

TEST_F(RefHostTest, ListsPutInsertBeforeOneFirstAndAppendOtherwise) {
  auto v = Variable("sensor1_digital_units");
  auto list = NewRecord<host::IHartReferenceList>(clsid::HartReferenceList);
  // Step by step: b gives [b]; a, with 1 as the second argument, goes in front: [a, b]; c, with 0,
  // goes to the end: [a, b, c]; first, with 1, goes in front again: [first, a, b, c].
  ASSERT_EQ(list->Add(NewRef("b", 4).get(), 0, 0), S_OK);
  ASSERT_EQ(list->Add(NewRef("a", 4).get(), 1, 0), S_OK);
  ASSERT_EQ(list->Add(NewRef("c", 4).get(), 0, 0), S_OK);
  ASSERT_EQ(list->Add(NewRef("first", 4).get(), 1, 0), S_OK);
  ASSERT_EQ(v->putref_EditActions(list.get()), S_OK);
  json item = host().ItemJson("sensor1_digital_units");
  json names = json::array();
  for (const json& ref : item["EditActions"]) names.push_back(ref["name"]);
  EXPECT_EQ(names, json({"first", "a", "b", "c"}));
}

TEST_F(RefHostTest, ElementListEnumeratesItsElementsInListOrder) {
  auto list = NewRecord<host::IHartElementList>(clsid::HartElementList);
  // The indices are out of order on purpose, so that enumeration in list order (3, 1, 2) cannot be
  // mistaken for enumeration sorted by index.
  for (std::int16_t index : {3, 1, 2}) {
    auto element = NewRecord<host::IHartElement>(clsid::HartElement);
    ASSERT_EQ(element->put_Index(index), S_OK);
    ASSERT_EQ(list->Add(element.get(), 0, 0), S_OK);
  }
  ComPtr<platform::IUnknown> unknown;
  // The enumerator is handed out as a plain IUnknown and has to be asked for IEnumVARIANT before
  // it can be walked.
  ASSERT_EQ(list->get__NewEnum(unknown.put()), S_OK);
  ComPtr<platform::IEnumVARIANT> walk;
  ASSERT_EQ(unknown.As(&walk), S_OK);
  auto indexOf = [](const Variant& v) {
    ComPtr<host::IHartElement> element;
    EXPECT_EQ(v.AsObject().As(&element), S_OK);
    // Starts at -1, an index no element here carries, so a read that fails cannot pass for a
    // match.
    std::int16_t index = -1;
    EXPECT_EQ(element->get_Index(&index), S_OK);
    return index;
  };
  Variant one;
  std::uint32_t fetched = 0;
  ASSERT_EQ(walk->Next(1, &one, &fetched), S_OK);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(indexOf(one), 3);
  ComPtr<platform::IEnumVARIANT> copy;
  // Cloned after one element has been taken, so the copy stands before the element with index 1.
  // From here on the two positions move independently.
  ASSERT_EQ(walk->Clone(copy.put()), S_OK);
  Variant rest[3];
  // Three are asked for and two are left: the call fills the first two slots, sets the fetched
  // count to 2 and answers S_FALSE. S_FALSE is a success code, so a caller has to go by the count
  // and not by a test for failure.
  EXPECT_EQ(walk->Next(3, rest, &fetched), S_FALSE) << "fewer left than asked";
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(indexOf(rest[0]), 1);
  EXPECT_EQ(indexOf(rest[1]), 2);
  EXPECT_EQ(walk->Next(1, &one, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  // The walk is at its end by now, but the copy is not: it skips index 1 and reads index 2.
  ASSERT_EQ(copy->Skip(1), S_OK);
  ASSERT_EQ(copy->Next(1, &one, &fetched), S_OK);
  EXPECT_EQ(indexOf(one), 2) << "a clone goes on from where it was made";
  ASSERT_EQ(walk->Reset(), S_OK);
  ASSERT_EQ(walk->Next(1, &one, &fetched), S_OK);
  EXPECT_EQ(indexOf(one), 3);
}

TEST_F(RefHostTest, PutrefReplacesTheListAndGetReturnsIt) {
  auto menu =
      Register<host::IHartMenu>(host(), clsid::HartMenu, "root_menu", host::ReferenceKind::Menu);
  ComPtr<host::IHartMenuItemList> got;
  // Until a list has been put the getter succeeds with an empty pointer, so code that fills a menu
  // must create the list and put it itself.
  ASSERT_EQ(menu->get_Items(got.put()), S_OK);
  EXPECT_FALSE(got);
  auto first = NewRecord<host::IHartMenuItemList>(clsid::HartMenuItemList);
  auto second = NewRecord<host::IHartMenuItemList>(clsid::HartMenuItemList);
  ASSERT_EQ(menu->putref_Items(first.get()), S_OK);
  ASSERT_EQ(menu->putref_Items(second.get()), S_OK);
  ASSERT_EQ(menu->get_Items(got.put()), S_OK);
  EXPECT_EQ(got, second);
}

TEST_F(RefHostTest, ValueIsTheHostsCurrentValueForTheVariablesName) {
  auto v = Variable("sensor_1_type");
  auto other = Variable("not_a_known_value");
  Variant value;
  // The value comes from a table the host keeps by variable name, not from the record. The host
  // starts with I2 2 for sensor_1_type, SetValue changes what the same variable reads next, and a
  // name without a value reads as an empty variant with S_OK.
  ASSERT_EQ(v->get_Value(&value), S_OK);
  EXPECT_EQ(value, Variant::I2(2));  // default
  host().SetValue("sensor_1_type", Variant::I2(130));
  ASSERT_EQ(v->get_Value(&value), S_OK);
  EXPECT_EQ(value, Variant::I2(130));
  ASSERT_EQ(other->get_Value(&value), S_OK);
  EXPECT_TRUE(value.IsEmpty());
}

TEST_F(RefHostTest, TypedViewsMatchTheItemsKindOnly) {
  auto v = Variable("tag");
  ComPtr<IHartItem> view;
  ASSERT_EQ(v->get_AsItem(view.put()), S_OK);
  ComPtr<IHartVariable> asVar;
  ComPtr<host::IHartMethod> asMethod;
  ComPtr<host::IHartItemArray> asArray;
  ComPtr<host::IHartCollection> asCollection;
  // The view leads back to the variable itself, not to a copy. Asking it for any of the other
  // kinds below also answers S_OK, but with an empty pointer, so the result code does not tell the
  // kind.
  EXPECT_EQ(view->get_AsVariable(asVar.put()), S_OK);
  EXPECT_EQ(asVar, v);
  EXPECT_EQ(view->get_AsMethod(asMethod.put()), S_OK);
  EXPECT_EQ(view->get_AsItemArray(asArray.put()), S_OK);
  EXPECT_EQ(view->get_AsCollection(asCollection.put()), S_OK);
  EXPECT_FALSE(asMethod || asArray || asCollection);
}

TEST_F(RefHostTest, ItemListFindsByNameAndKind) {
  Variable("tag");
  auto method = Register<host::IHartMethod>(host(), clsid::HartMethod, "dac_trim",
                                            host::ReferenceKind::Method);
  ComPtr<host::IHartItemList> list;
  ASSERT_EQ(host().ComponentModel()->get_Items(list.put()), S_OK);
  ComPtr<IHartItem> found;
  // A match needs both the name and the kind. Kind 4 is a method, so this finds dac_trim; the same
  // name with kind 0 finds nothing. Names are compared with case, so "Tag" does not find "tag".
  ASSERT_EQ(list->Item(NewRef("dac_trim", 4).get(), found.put()), S_OK);
  ComPtr<host::IHartMethod> typed;
  ASSERT_EQ(found->get_AsMethod(typed.put()), S_OK);
  EXPECT_EQ(typed, method);
  ASSERT_EQ(list->Item(NewRef("dac_trim", 0).get(), found.put()), S_OK);
  EXPECT_FALSE(found);
  ASSERT_EQ(list->Item(NewRef("Tag", 0).get(), found.put()), S_OK);
  EXPECT_FALSE(found);
}

// ---- kernel ----------------------------------------------------------------------------

TEST_F(RefHostTest, ResolveFindsTheRegisteredItemByNameAndKind) {
  auto v = Variable("sensor_1_type");
  auto array = Register<host::IHartItemArray>(host(), clsid::HartItemArray, "sensor_variables",
                                              host::ReferenceKind::ItemArray);
  auto kernel = host().Kernel();
  ComPtr<IHartVariable> var;
  ComPtr<host::IHartItemArray> arr;
  ComPtr<host::IHartMethod> method;
  ASSERT_EQ(kernel->ResolveVariable(NewRef("sensor_1_type", 0).get(), var.put()), S_OK);
  EXPECT_EQ(var, v);
  ASSERT_EQ(kernel->ResolveItemArray(NewRef("sensor_variables", 8).get(), arr.put()), S_OK);
  EXPECT_EQ(arr, array);
  // Wrong kind, unknown name, or an item of another class: success and nothing.
  ASSERT_EQ(kernel->ResolveVariable(NewRef("sensor_variables", 8).get(), var.put()), S_OK);
  EXPECT_FALSE(var);
  ASSERT_EQ(kernel->ResolveVariable(NewRef("sensor_1_typ", 0).get(), var.put()), S_OK);
  EXPECT_FALSE(var);
  // The reference is a good one and names a registered variable. ResolveMethod still gives
  // nothing, because the item found is not a method.
  ASSERT_EQ(kernel->ResolveMethod(NewRef("sensor_1_type", 0).get(), method.put()), S_OK);
  EXPECT_FALSE(method);
}

// An item array whose elements carry the indices 0, 1, 2 and 250, each naming a variable.
class RefHostArrayTest : public RefHostTest {
 protected:
  void SetUp() override {
    array_ = Register<host::IHartItemArray>(host(), clsid::HartItemArray, "test_array",
                                            host::ReferenceKind::ItemArray);
    auto elements = NewRecord<host::IHartElementList>(clsid::HartElementList);
    // The indices have a gap, so that an index differs from a position: 250 is the fourth element.
    // A lookup by position would find it for 3, where the test expects nothing.
    for (std::int16_t index : {0, 1, 2, 250}) {
      std::string name = "element_" + std::to_string(index);
      // The returned pointer can be dropped, because the host keeps the registered variable and
      // finds it by name when the element's reference is resolved.
      Variable(name);
      auto element = NewRecord<host::IHartElement>(clsid::HartElement);
      element->put_Index(index);
      element->putref_Reference(NewRef(name, 0).get());
      elements->Add(element.get(), 0, 0);
    }
    ASSERT_EQ(array_->putref_Elements(elements.get()), S_OK);
  }
  void TearDown() override {
    // Released before the base class counts live objects. As a member it would otherwise live
    // until the fixture is destroyed, after the count, and be reported as a leak.
    array_ = nullptr;
    RefHostTest::TearDown();
  }
  // The name of the item found for an index, "" when none.
  std::string Lookup(const Variant& index) {
    // A lookup that finds nothing must still answer S_OK, so the code is checked for every index.
    // An item without a reference gives a text of its own, to keep it apart from the "" of a miss.
    ComPtr<IHartItem> item;
    EXPECT_EQ(host().Kernel()->GetArrayElement(array_.get(), index, item.put()), S_OK);
    if (!item) return "";
    ComPtr<IHartItemRef> ref;
    EXPECT_EQ(item->get_Reference(ref.put()), S_OK);
    if (!ref) return "<no reference>";
    std::string name;
    EXPECT_EQ(ref->get_Name(&name), S_OK);
    return name;
  }
  ComPtr<host::IHartItemArray> array_;
};

TEST_F(RefHostArrayTest, ElementIsFoundByNumericValueWhateverTheSubtype) {
  struct Case {
    Variant index;
    std::string found;
  };
  // Indices are compared as numbers, without rounding: 2.0 finds element 2 and 2.5 finds nothing.
  // An empty variant counts as 0, and so does false. True is -1 in a COM variant, so it does not
  // find element 1. Strings are not converted, so "2" finds nothing.
  const Case cases[] = {
      {Variant::I2(2), "element_2"},
      {Variant::I4(250), "element_250"},
      {Variant::UI1(1), "element_1"},
      {Variant::R8(2.0), "element_2"},
      {Variant::R4(1.0f), "element_1"},
      {Variant::Bool(false), "element_0"},
      {Variant(), "element_0"},
      {Variant::Bool(true), ""},
      {Variant::R8(2.5), ""},
      {Variant::I2(3), ""},
      {Variant::I4(-1), ""},
      {Variant::Str("2"), ""},
      {Variant::Object(nullptr), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Lookup(c.index), c.found) << c.index.ToString();
}

TEST_F(RefHostArrayTest, EmptyArrayArgumentFailsWithoutCrashing) {
  ComPtr<IHartItem> item;
  // A null array is an error with a code of its own, unlike an index that is not found, which
  // answers S_OK with an empty item.
  EXPECT_EQ(host().Kernel()->GetArrayElement(nullptr, Variant::I2(0), item.put()), E_POINTER);
  EXPECT_FALSE(item);
}

TEST_F(RefHostTest, CollectionMemberIsFoundByExactName) {
  auto collection = Register<host::IHartCollection>(
      host(), clsid::HartCollection, "sensor1_measurement", host::ReferenceKind::Collection);
  auto value = Variable("sensor1_digital_value");
  auto members = NewRecord<host::IHartMemberList>(clsid::HartMemberList);
  auto member = NewRecord<host::IHartMember>(clsid::HartMember);
  member->put_Name("DIGITAL_VALUE");
  member->putref_Reference(NewRef("sensor1_digital_value", 0).get());
  members->Add(member.get());
  ASSERT_EQ(collection->putref_Members(members.get()), S_OK);
  // Expects S_OK for hits and misses alike, so the tests below need to look only at whether an
  // item came back.
  auto lookup = [&](const Variant& name) {
    ComPtr<IHartItem> item;
    EXPECT_EQ(host().Kernel()->GetCollectionMember(collection.get(), name, item.put()), S_OK);
    return item;
  };
  ComPtr<IHartVariable> found;
  // Checked before the next line calls through the result, which would be a null pointer if the
  // member were not found.
  ASSERT_TRUE(lookup(Variant::Str("DIGITAL_VALUE")));
  lookup(Variant::Str("DIGITAL_VALUE"))->get_AsVariable(found.put());
  EXPECT_EQ(found, value);
  // The three misses differ from the member's name in case, in a trailing blank and in type. The
  // number 0 is not taken as a position in the list either.
  EXPECT_FALSE(lookup(Variant::Str("digital_value")));
  EXPECT_FALSE(lookup(Variant::Str("DIGITAL_VALUE ")));
  EXPECT_FALSE(lookup(Variant::I2(0)));
}

// ---- evaluation on demand --------------------------------------------------------------

// "a" resolves "b"; "b" writes its label and resolves "a" and itself again.
class RefHostOnDemandTest : public RefHostTest {
 protected:
  void SetUp() override {
    a_ = Variable("a");
    b_ = Variable("b");
    // The routine makes a loop, a to b and back to a, and b also resolves itself. If resolving an
    // item evaluated one whose evaluation had already begun, this would never end.
    fake_->onVariable = [](host::IHartKernel* k, const std::string& name, IHartVariable* v) {
      v->put_Label(name == "a" ? "A" : "B");
      for (const char* other : name == "a" ? std::vector{"b"} : std::vector{"a", "b"}) {
        auto ref = NewRecord<IHartItemRef>(clsid::HartItemRef);
        ref->Init(other, 0);
        ComPtr<IHartVariable> resolved;
        k->ResolveVariable(ref.get(), resolved.put());
      }
    };
    // Drops the lines written while registering the two variables, so a test's log begins with the
    // evaluation it asks for.
    host().ClearLog();
  }
  void TearDown() override {
    // These hold host objects, so they have to go before the base class counts what is left.
    a_ = b_ = nullptr;
    RefHostTest::TearDown();
  }
  ComPtr<IHartVariable> a_, b_;
};

TEST_F(RefHostOnDemandTest, ResolvedItemIsEvaluatedOnceAndQuietly) {
  ASSERT_EQ(host().Evaluate("a"), S_OK);
  // Evaluating a lists "a"; its routine resolves b, which is evaluated there and then and listed
  // second. When b resolves a and itself, both have been started already, so nothing more is
  // added.
  EXPECT_EQ(fake_->evaluated, (std::vector<std::string>{"a", "b"}));
  // Only the calls made by a's own routine are here. The nested evaluation of b also put a label
  // and resolved two items, but none of that is logged, though its effect is there: b's label is
  // "B".
  EXPECT_EQ(host().Log(), (std::vector<std::string>{
                              R"(IHartVariable.put_Label("A"))", "create HartItemRef",
                              R"(IHartItemRef.Init("b", 0))", "IHartKernel.ResolveVariable(b/0)"}));
  EXPECT_EQ(host().ItemJson("b")["Label"], "B");
  ASSERT_EQ(host().Evaluate("a"), S_OK);  // an explicit request evaluates again
  EXPECT_EQ(fake_->evaluated, (std::vector<std::string>{"a", "b", "a"}));
}

TEST_F(RefHostOnDemandTest, NestedEvaluationIsNotSubjectToFaults) {
  // This text matches the put_Label that b's routine makes during the nested evaluation. That call
  // must neither fail nor use the fault up, so the same call made directly at the end of the test
  // is the one that fails.
  host().InjectFault(Fault::Matching(R"(put_Label("B"))", E_FAIL));
  ASSERT_EQ(host().Evaluate("a"), S_OK);
  EXPECT_EQ(host().ItemJson("b")["Label"], "B");
  EXPECT_EQ(b_->put_Label("B"), E_FAIL);  // the fault is still planned
}

TEST_F(RefHostOnDemandTest, EvaluateAllSkipsItemsAlreadyEvaluated) {
  // The routine treats any name other than "a" as it does "b", so c resolves a and b. Both have
  // been evaluated by then, which leaves c as the only new name.
  Variable("c");
  ASSERT_EQ(host().Evaluate("a"), S_OK);
  ASSERT_EQ(host().EvaluateAll(), S_OK);
  EXPECT_EQ(fake_->evaluated, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(RefHostTest, EvaluateUnknownNameIsAnError) {
  // Unlike the kernel's lookups, where an unknown name is a success with nothing found, a request
  // to evaluate one is refused. Its JSON is null, not an empty object.
  EXPECT_EQ(host().Evaluate("nothing_of_that_name"), E_INVALIDARG);
  EXPECT_TRUE(host().ItemJson("nothing_of_that_name").is_null());
}

// ---- dump ------------------------------------------------------------------------------

TEST_F(RefHostTest, VariantsKeepTheirSubtypeInTheDump) {
  struct Case {
    Variant value;
    json expected;
  };
  // Each variant becomes an object with one key, its subtype, so I2 21 and I4 21 stay different in
  // a dump. The R4 case expects 3.9, the short decimal form of the float, and not the longer
  // digits that widening it to a double would show.
  const Case cases[] = {
      {Variant::I2(21), {{"I2", 21}}},         {Variant::I4(999999), {{"I4", 999999}}},
      {Variant::R4(3.9f), {{"R4", 3.9}}},      {Variant::R8(3.3), {{"R8", 3.3}}},
      {Variant::Bool(true), {{"BOOL", true}}}, {Variant::Str("x"), {{"BSTR", "x"}}},
      {Variant::UI1(7), {{"UI1", 7}}},         {Variant(), {{"EMPTY", nullptr}}},
  };
  for (const Case& c : cases) EXPECT_EQ(refhost::VariantJson(c.value), c.expected);
  auto type = TypeOf(Variable("drift_limit"));
  type->SetMinValue(0, Variant::R8(0.01));
  type->SetMaxValue(0, Variant::I4(999999));
  json t = host().ItemJson("drift_limit")["Type"];
  // Limits are keyed by their index written as a string, and each keeps the subtype it was set
  // with, here R8 for the minimum and I4 for the maximum.
  EXPECT_EQ(t["MinValues"], json({{"0", {{"R8", 0.01}}}}));
  EXPECT_EQ(t["MaxValues"], json({{"0", {{"I4", 999999}}}}));
}

TEST_F(RefHostTest, UnwrittenPropertiesAreAbsentAndEmptyReferencesNull) {
  auto v = Variable("tag");
  EXPECT_EQ(host().ItemJson("tag"), json({{"kind", 0}}));
  // Putting an empty reference counts as writing: EditActions is then in the dump as null, while a
  // property never put, such as Label, is absent.
  v->putref_EditActions(nullptr);
  // Flag 1 is dumped as Read and flag 0 as Write, as the later SetHandling(0, false) shows by
  // turning Write off. Setting one flag brings both into the dump, and the one not set yet reads
  // true.
  v->SetHandling(1, true);
  ComPtr<host::IHartClassSet> classes;
  v->get_Classes(classes.put());
  // Clearing a class that was not set still counts as writing the set, so the dump has an empty
  // array where an untouched set would be absent.
  classes->SetClass(4, false);
  json item = host().ItemJson("tag");
  EXPECT_TRUE(item["EditActions"].is_null());
  EXPECT_EQ(item["Handling"], json({{"Read", true}, {"Write", true}}));
  EXPECT_EQ(item["Classes"], json::array());
  EXPECT_FALSE(item.contains("Type"));
  EXPECT_FALSE(item.contains("Label"));
  v->SetHandling(0, false);
  // Set as 11 and then 0, but expected as 0, 11: classes are dumped in ascending order, not in the
  // order of the calls.
  classes->SetClass(11, true);
  classes->SetClass(0, true);
  item = host().ItemJson("tag");
  EXPECT_EQ(item["Handling"], json({{"Read", true}, {"Write", false}}));
  EXPECT_EQ(item["Classes"], json({0, 11}));
}

TEST_F(RefHostTest, BitEntryStatusClassesDumpAsWritten) {
  auto type = TypeOf(Variable("logged_status_0"));
  auto bit = NewRecord<host::IHartBitEnumValue>(clsid::HartBitEnumValue);
  auto status = NewRecord<host::IHartStatusClassSet>(clsid::HartStatusClassSet);
  auto outputs = NewRecord<host::IHartOutputClassList>(clsid::HartOutputClassList);
  auto output = NewRecord<host::IHartOutputClass>(clsid::HartOutputClass);
  bit->put_Value(4);
  bit->putref_Actions(nullptr);
  bit->putref_FunctionalClass(nullptr);
  // The status record is attached here and filled afterwards, and so is its output list. The dump
  // must therefore read the attached objects as they stand when it is made; copies taken at this
  // call would be empty.
  bit->putref_StatusClasses(status.get());
  status->putref_OutputClasses(outputs.get());
  status->SetClass(12, true);
  status->SetClass(0, true);
  output->put_Kind(1);
  // In the dump flag 0 appears as Manual and flag 1 as Bad. A flag written as false is kept and
  // shown as false.
  output->SetFlag(0, false);
  output->SetFlag(1, true);
  outputs->Add(output.get());
  type->AddBitEnumValue(4, bit.get());
  json expected = {{"Value", 4},
                   {"Actions", nullptr},
                   {"FunctionalClass", nullptr},
                   {"StatusClasses",
                    {{"Classes", {0, 12}},
                     {"OutputClasses", {{{"Kind", 1}, {"Manual", false}, {"Bad", true}}}}}}};
  EXPECT_EQ(host().ItemJson("logged_status_0")["Type"]["BitEnumValues"], json::array({expected}));
}

TEST_F(RefHostTest, CommandRecordsDumpInListOrder) {
  auto cmd = Register<host::IHartCommand>(host(), clsid::HartCommand, "read_pv",
                                          host::ReferenceKind::Command);
  cmd->put_Number(1);
  cmd->put_Operation(0);
  auto transaction = NewRecord<host::IHartTransaction>(clsid::HartTransaction);
  auto request = NewRecord<host::IHartDataItemList>(clsid::HartDataItemList);
  auto reply = NewRecord<host::IHartDataItemList>(clsid::HartDataItemList);
  transaction->put_Number(0);
  // The request list is attached without any entries and is expected as an empty array, not as
  // null and not left out.
  transaction->putref_Request(request.get());
  transaction->putref_Reply(reply.get());
  // Data items are added last first, each before the others.
  for (const char* name : {"pv", "units"}) {
    auto item = NewRecord<host::IHartDataItem>(clsid::HartDataItem);
    item->put_Kind(1);
    item->putref_Reference(NewRef(name, 0).get());
    // With 1 as the second argument each item goes to the front: [pv], then [units, pv], and with
    // the constant added below [constant, units, pv], the order the expected reply has.
    reply->Add(item.get(), 1, 0);
  }
  auto constant = NewRecord<host::IHartDataItem>(clsid::HartDataItem);
  constant->put_Kind(0);
  constant->put_ConstantValue(Variant::I2(6));
  reply->Add(constant.get(), 1, 0);
  ComPtr<host::IHartTransactionList> transactions;
  // A command has its list of transactions from the start, so the test fetches it and adds to it.
  // The response codes need a list of their own to be created, filled and put.
  ASSERT_EQ(cmd->get_Transactions(transactions.put()), S_OK);
  ASSERT_EQ(transactions->Add(transaction.get()), S_OK);
  auto codes = NewRecord<host::IHartResponseCodeList>(clsid::HartResponseCodeList);
  auto code = NewRecord<host::IHartResponseCode>(clsid::HartResponseCode);
  code->put_Code(0);
  code->put_Type(0);
  code->put_Description("Success");
  // An empty string is a written value, so Help is expected as "" and not left out.
  code->put_Help("");
  codes->Add(code.get());
  cmd->putref_ResponseCodes(codes.get());
  const json units = {{"name", "units"}, {"kind", 0}}, pv = {{"name", "pv"}, {"kind", 0}};
  json reply_items = json::array({{{"Kind", 0}, {"ConstantValue", {{"I2", 6}}}},
                                  {{"Kind", 1}, {"Reference", units}},
                                  {{"Kind", 1}, {"Reference", pv}}});
  json expected = {
      {"kind", 1},
      {"Number", 1},
      {"Operation", 0},
      {"Transactions",
       json::array({{{"Number", 0}, {"Request", json::array()}, {"Reply", reply_items}}})},
      {"ResponseCodes",
       json::array({{{"Code", 0}, {"Type", 0}, {"Description", "Success"}, {"Help", ""}}})}};
  EXPECT_EQ(host().ItemJson("read_pv"), expected);
}

TEST_F(RefHostTest, RelationAndMenuRecordsDumpUnderTheHostPropertyNames) {
  auto unit = Register<host::IHartUnitRelation>(host(), clsid::HartUnitRelation, "units_rel",
                                                host::ReferenceKind::UnitRelation);
  auto items = NewRecord<host::IHartItemRefList>(clsid::HartItemRefList);
  items->Add(NewRef("sensor1_digital_value", 0).get());
  unit->putref_UnitVariable(NewRef("sensor1_digital_units", 0).get());
  unit->putref_Items(items.get());
  auto one = Register<host::IHartWriteAsOneRelation>(
      host(), clsid::HartWriteAsOneRelation, "connect", host::ReferenceKind::WriteAsOneRelation);
  // A write-as-one relation holds member records that wrap a reference, where the unit relation
  // above holds bare references. That is why its dumped items have an extra "Reference" level.
  auto members = NewRecord<host::IHartRelationMemberList>(clsid::HartRelationMemberList);
  auto member = NewRecord<host::IHartRelationMember>(clsid::HartRelationMember);
  member->putref_Reference(NewRef("sensor_1_type", 0).get());
  members->Add(member.get(), 0, 0);
  one->putref_Items(members.get());
  auto menu =
      Register<host::IHartMenu>(host(), clsid::HartMenu, "root_menu", host::ReferenceKind::Menu);
  auto menuItems = NewRecord<host::IHartMenuItemList>(clsid::HartMenuItemList);
  auto menuItem = NewRecord<host::IHartMenuItem>(clsid::HartMenuItem);
  menuItem->putref_Reference(NewRef("tag", 0).get());
  // Options are dumped as a list of the numbers that are set, so this one becomes [1].
  menuItem->SetOption(1, true);
  menuItems->Add(menuItem.get(), 0, 0);
  menu->put_Label("Online");
  menu->putref_Items(menuItems.get());
  const json type = {{"name", "sensor_1_type"}, {"kind", 0}};
  const json units = {{"name", "sensor1_digital_units"}, {"kind", 0}};
  const json value = {{"name", "sensor1_digital_value"}, {"kind", 0}};
  const json tag = {{"name", "tag"}, {"kind", 0}};
  // The arrays are spelled out with json::array because a braced list whose entries are all pairs
  // beginning with a string would be taken for an object.
  EXPECT_EQ(host().ItemJson("units_rel"),
            json({{"kind", 6}, {"UnitVariable", units}, {"Items", json::array({value})}}));
  EXPECT_EQ(host().ItemJson("connect"),
            json({{"kind", 7}, {"Items", json::array({{{"Reference", type}}})}}));
  EXPECT_EQ(host().ItemJson("root_menu"),
            json({{"kind", 2},
                  {"Label", "Online"},
                  {"Items", json::array({{{"Reference", tag}, {"Options", {1}}}})}}));
}

TEST(ParseValue, ReadsTheSubtypeItNames) {
  struct Case {
    std::string text;
    bool ok;
    Variant value;
  };
  // Without a type a whole number becomes I2 if it fits and I4 if not, so 5 is I2 and 40000, above
  // 32767, is I4; a point or an exponent makes it R8. A prefix such as I4: overrides this. A colon
  // inside quotes is text, not the end of a type name. Forms that C's strtod would accept, such as
  // inf, nan, 0x10 or a leading blank, are refused.
  const Case cases[] = {
      {"5", true, Variant::I2(5)},
      {"-32768", true, Variant::I2(-32768)},
      {"40000", true, Variant::I4(40000)},
      {"3.5", true, Variant::R8(3.5)},
      {"true", true, Variant::Bool(true)},
      {"\"x y\"", true, Variant::Str("x y")},
      {"I4:5", true, Variant::I4(5)},
      {"UI1:7", true, Variant::UI1(7)},
      {"R4:3.5", true, Variant::R4(3.5f)},
      {"BSTR:\"a\"", true, Variant::Str("a")},
      {"EMPTY", true, Variant()},
      {"abc", false, {}},
      {"", false, {}},
      {"UI1:300", false, {}},
      {"99999999999", false, {}},
      {"nan", false, {}},
      {"X9:1", false, {}},
      // A whole number beyond 32 bits is refused, not read as a float.
      {"99999999999999999999999999", false, {}},
      {"-2147483649", false, {}},
      {"+2.5", true, Variant::R8(2.5)},
      {"+5", true, Variant::I2(5)},
      {"+-5", false, {}},
      {"\"a:b\"", true, Variant::Str("a:b")},
      {"1e300", true, Variant::R8(1e300)},
      {"R4:1e300", false, {}},
      {"R4:-1e39", false, {}},
      {"0x10", false, {}},
      {"inf", false, {}},
      {" 1.5", false, {}},
  };
  for (const Case& c : cases) {
    Variant v;
    EXPECT_EQ(refhost::ParseValue(c.text, &v), c.ok) << c.text;
    // The value is compared only after a success; the tests say nothing about what a refused text
    // leaves in it.
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

// A refused value says why; an R4 value must survive as a single-precision number.
TEST(ParseValue, SaysWhyItRefusesAValue) {
  struct Case {
    std::string text;
    const char* why;
  };
  // The message names the type whose range was missed, and for a whole number without a type that
  // is I4, the widest integer tried. 1099511627776 is 2^40 and would be 0 if cut to 32 bits;
  // -1180591620717411303424 is -2^70 and would be 0 even if cut to 64. A number too small for its
  // type, such as R8:-1e-400, is refused and not turned into zero. Control characters in an
  // unknown type name are shown as escapes, so the message cannot act on a terminal.
  const Case cases[] = {
      {"R4:1e-50", "not representable as R4"},
      {"R4:-1e-40", "not representable as R4"},  // a subnormal float keeps fewer digits
      {"R4:3.5e38", "not representable as R4"},
      {"R4:1e400", "not representable as R4"},
      {"BSTR:\"x", "unclosed quote"},
      {"BSTR:\"", "unclosed quote"},
      {"\"x", "unclosed quote"},
      {"I2:40000", "out of range for I2"},
      {"UI1:-1", "out of range for UI1"},
      {"I4:1099511627776", "out of range for I4"},
      {"1099511627776", "out of range for I4"},
      {"-1180591620717411303424", "out of range for I4"},
      {"1e400", "out of range for R8"},
      {"R8:-1e-400", "out of range for R8"},
      // An exponent past any range (2^64 + 1) is out of range, never wrapped to a small one.
      {"I4:1e18446744073709551617", "out of range for I4"},
      {"I4:-1e18446744073709551617", "out of range for I4"},
      {"1e18446744073709551617", "out of range for R8"},
      {"-1e18446744073709551617", "out of range for R8"},
      {"I2:1.5", "I2 takes a whole number"},
      {"R8:inf", "R8 takes a decimal number"},
      {"BOOL:yes", "BOOL takes true or false"},
      {"X9:1", "unknown type \"X9\""},
      {"\x1b[2J:1", "unknown type \"\\x1b[2J\""},
      {"abc", "expected an integer, a number, true, false, \"text\" or TYPE:value"},
      {"inf", "expected an integer, a number, true, false, \"text\" or TYPE:value"},
  };
  for (const Case& c : cases) {
    Variant v;
    // Made anew for each case, so a message left over from the case before cannot make this one
    // pass.
    std::string why;
    EXPECT_FALSE(refhost::ParseValue(c.text, &v, &why)) << c.text;
    EXPECT_EQ(why, c.why) << c.text;
  }
}

// The edges an R4 value keeps: the largest float as it is printed, the smallest normal one, 0.
TEST(ParseValue, TakesSingleValuesThatSurvive) {
  struct Case {
    std::string text;
    float value;
  };
  // As a decimal, 3.4028235e38 lies slightly above the largest float and only rounds to it, so a
  // range check on the unrounded number would refuse it. 0.1 has no exact float either: surviving
  // means that the float prints back as the number given, not that it is equal to it.
  const Case cases[] = {
      {"R4:3.4028235e38", std::numeric_limits<float>::max()},
      {"R4:-3.4028235e38", -std::numeric_limits<float>::max()},
      {"R4:1.1754944e-38", std::numeric_limits<float>::min()},
      {"R4:0", 0.0f},
      {"R4:-0.0", -0.0f},
      {"R4:0.1", 0.1f},
  };
  for (const Case& c : cases) {
    Variant v;
    std::string why;
    // Stops at the first refusal and shows the reason, since there is no value to compare after
    // one.
    ASSERT_TRUE(refhost::ParseValue(c.text, &v, &why)) << c.text << ": " << why;
    EXPECT_EQ(v, Variant::R4(c.value)) << c.text;
  }
}

// ---- the real component on the reference host ------------------------------------------

class RefHostComponentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    component_ = refhost::Component::Load(refhost::Component::DefaultPath(), &error);
    ASSERT_TRUE(component_) << error;
    // Local on purpose: once SetUp returns, the fixture keeps no pointer of its own to the model.
    // TearDown can then have it released by letting the host go.
    ComPtr<host::IDDDataModel> model;
    ASSERT_EQ(component_->CreateDataModel(&model), S_OK);
    host_ = std::make_unique<Host>(model);
  }
  void TearDown() override {
    host_.reset();
    EXPECT_EQ(live_.Added(), 0) << "host objects leaked";
    // Asked after the host is gone, because S_OK means that the component has no objects left
    // alive. A model or item it still had out would make the answer S_FALSE.
    EXPECT_EQ(component_->CanUnloadNow(), S_OK);
  }
  testing_support::LiveObjectsAtStart live_;
  // Declared before host_ and so destroyed after it: the model the host works with comes from this
  // component, which has to outlive it.
  std::unique_ptr<refhost::Component> component_;
  std::unique_ptr<Host> host_;
};

TEST_F(RefHostComponentTest, RegistrationIsLoggedCallByCall) {
  ASSERT_EQ(host_->InitAll(), S_OK);
  const auto& log = host_->Log();
  // The next line copies seven entries by iterator, which would run past the end of a shorter log.
  ASSERT_GE(log.size(), 7u);
  const std::vector<std::string> first(log.begin(), log.begin() + 7);
  // These seven calls register one variable: create the record, create and initialise its
  // reference, attach it, then fetch the item list and the variable's item view and add the view.
  // Moving any of these calls in the component changes the log and fails this test.
  EXPECT_EQ(first, (std::vector<std::string>{
                       "create HartVariable", "create HartItemRef",
                       R"(IHartItemRef.Init("unique_device_type_code", 0))",
                       "IHartVariable.put_Reference(unique_device_type_code/0)",
                       "IHartComponentModel.get_Items()", "IHartVariable.get_AsItem()",
                       "IHartItemList.Add(unique_device_type_code/0)"}));
  auto it = std::find(log.begin(), log.end(), "IHartReferenceList.Add(read_pv/1, 0, 0)");
  ASSERT_NE(it, log.end());
  // The check below looks at the entry before the match, and there is none if the match is the
  // first line. That entry must be the Init of the same reference, so a command's reference is set
  // up directly before it is listed.
  ASSERT_NE(it, log.begin());
  EXPECT_EQ(*(it - 1), R"(IHartItemRef.Init("read_pv", 1))");
}

TEST_F(RefHostComponentTest, FailedRegistrationCallEndsInitAllWithItsCode) {
  host_->InjectFault(Fault::Matching("create HartCommand", E_OUTOFMEMORY));
  EXPECT_EQ(host_->InitAll(), E_OUTOFMEMORY);
  ASSERT_FALSE(host_->Log().empty());
  // The failed creation is the last line, so the component made no further host call after it,
  // neither to go on nor to undo what it had done.
  EXPECT_EQ(host_->Log().back(), "create HartCommand -> 0x8007000E E_OUTOFMEMORY");
  json doc = host_->Dump();
  // The items registered before the first command stay in the catalogue: 185 of the 361 that a
  // full run gives. A failed InitAll therefore leaves a host that is partly filled, which can
  // still be dumped.
  EXPECT_EQ(doc["catalogue"].size(), 185u);
  EXPECT_TRUE(doc["CommandList"].empty());
}

TEST_F(RefHostComponentTest, DumpHoldsTheWholeCatalogueInOrder) {
  ASSERT_EQ(host_->InitAll(), S_OK);
  ASSERT_EQ(host_->EvaluateAll(), S_OK);
  json doc = host_->Dump();
  for (const char* key : {"values", "catalogue", "CommandList", "RelationList", "items", "errors"})
    EXPECT_TRUE(doc.contains(key)) << key;
  EXPECT_FALSE(doc.contains("identity"));
  // Asserted before the entries are indexed: 360 is the last of 361, and together with entry 0 it
  // pins both ends of the registration order.
  ASSERT_EQ(doc["catalogue"].size(), 361u);
  EXPECT_EQ(doc["catalogue"][0], json({{"name", "unique_device_type_code"}, {"kind", 0}}));
  EXPECT_EQ(doc["catalogue"][360], json({{"name", "dynamic_variables"}, {"kind", 8}}));
  EXPECT_EQ(doc["CommandList"].size(), 70u);
  EXPECT_EQ(doc["RelationList"].size(), 13u);
  // The items are keyed by name, so having as many of them as catalogue entries also shows that no
  // two entries share a name.
  EXPECT_EQ(doc["items"].size(), 361u);
  EXPECT_EQ(doc["items"]["read_pv"]["kind"], 1);
  EXPECT_EQ(doc["values"].at("sensor_1_type"), json({{"I2", 2}}));
}

// Once the host has gone, its classes are looked for in the registration store only: a store of
// the test's own, which holds none, never one of the machine's.
TEST_F(RefHostComponentTest, HostRevokesItsClassesWhenItGoes) {
  const testing_support::TempFolder folder;
  const testing_support::Setting store("DD_REGISTRATION_STORE",
                                       (folder.Path() / "registrations").string());
  // Lets the host go in the middle of the test, while the store setting is still in force.
  // TearDown resets the pointer again, which does nothing on an empty one.
  host_.reset();
  ComPtr<host::IHartEnumValue> entry;
  // With the host's classes gone and none in the store, the lookup must end in the platform's
  // "class not registered" code and leave the pointer empty.
  EXPECT_EQ(platform::CreateInstance(clsid::HartEnumValue, &entry), REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(entry);
}

}  // namespace
