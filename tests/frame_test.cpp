// The component frame: catalogue registration, name dispatch and the member call frame.
#include <gtest/gtest.h>

#include <map>

#include "fixture.h"

namespace {

using host::IHartVariable;
using platform::ComPtr;
using platform::RefCountOf;
using testing_support::HostTest;

// Drives the data model's Init and Compute members against a reference host and judges them by
// three things: the host's call log, its JSON dump and COM reference counts. Tests on the fixture
// start from a host whose catalogue is already filled; the registration tests build a bare host of
// their own, so their log begins with the first registration call. A variable request takes a name
// and an in/out object on which the caller holds a reference, and hands the result out with a
// reference of its own. Fixture tests that read the log clear it first, because it also holds
// earlier calls.
struct KindCount {
  int kind;
  std::size_t count;
  const char* first;
  const char* last;
};

// The counts add up to the 361 items asserted below, and several also appear as plain numbers in
// later tests: 70 commands, 185 variables, 9 + 4 = 13 entries in RelationList, and 9 + 4 + 2 = 15
// items from InitRelations. A changed count has to be changed in all of those places.
constexpr KindCount kKinds[] = {
    {0, 185, "unique_device_type_code", "logged_status_4"},
    {1, 70, "read_unique_identifier", "write_drift_alert_options"},
    {2, 53, "hart_output", "MENU_status_byte_4"},
    {4, 26, "dac_trim", "clear_log"},
    {6, 9, "sensor1_measurement_relation", "drift_limit_relation"},
    {5, 4, "sensor_1_connection_relation", "units_relation"},
    {7, 2, "sensor_1_connect", "sensor_2_connect"},
    {8, 3, "sensor_variables", "dynamic_variables"},
    {9, 9, "sensor_1_variables", "not_used_measurement"},
};

using FrameTest = HostTest;

TEST_F(FrameTest, CatalogueHoldsEveryKindInCatalogueOrder) {
  nlohmann::json dump = host().Dump();
  const nlohmann::json& catalogue = dump["catalogue"];
  ASSERT_EQ(catalogue.size(), 361u);
  std::map<int, std::vector<std::string>> byKind;
  // Appending keeps the catalogue's order within each kind, which is what makes the front and back
  // checks meaningful. The order of the kinds among themselves is not checked here.
  for (const auto& item : catalogue) byKind[item["kind"]].push_back(item["name"]);
  for (const KindCount& k : kKinds) {
    const auto& names = byKind[k.kind];
    // The lookup above creates an empty list for a kind that is absent, so this has to be a fatal
    // assertion: front() and back() on an empty vector are undefined.
    ASSERT_EQ(names.size(), k.count) << "kind " << k.kind;
    EXPECT_EQ(names.front(), k.first) << "kind " << k.kind;
    EXPECT_EQ(names.back(), k.last) << "kind " << k.kind;
  }
  // count() is used because indexing with 3 would insert the key.
  EXPECT_EQ(byKind.count(3), 0u) << "no edit displays";
  // Every name is unique across kinds.
  std::map<std::string, int> seen;
  // The post-increment yields 0 the first time a name is seen. A second item of the same name,
  // even of another kind, yields 1 and fails with that name in the message.
  for (const auto& item : catalogue) EXPECT_EQ(seen[item["name"]]++, 0) << item["name"];
}

TEST_F(FrameTest, CommandAndRelationListsTakeTheirReferences) {
  nlohmann::json dump = host().Dump();
  const auto& commands = dump["CommandList"];
  ASSERT_EQ(commands.size(), 70u);
  // Advances only on items of kind 1, so the n-th command of the catalogue is compared with the
  // n-th entry of CommandList, whatever other kinds lie between them.
  std::size_t at = 0;
  for (const auto& item : dump["catalogue"])
    if (item["kind"] == 1) {
      EXPECT_EQ(commands.at(at++), item) << "same order as the item list";
    }
  const auto& relations = dump["RelationList"];
  ASSERT_EQ(relations.size(), 13u);
  // The nine relations of kind 6 come before the four of kind 5, so indexes 0 to 8 and 9 to 12
  // cover the whole list.
  for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(relations[i]["kind"], 6) << i;
  for (std::size_t i = 9; i < 13; ++i) EXPECT_EQ(relations[i]["kind"], 5) << i;
  EXPECT_EQ(relations.front()["name"], "sensor1_measurement_relation");
  EXPECT_EQ(relations.back()["name"], "units_relation");
  for (const auto& r : relations) EXPECT_NE(r["kind"], 7) << "write-as-one stays out";
}

TEST_F(FrameTest, RegisteredReferencesNameTheirItems) {
  const nlohmann::json dump = host().Dump();  // the loop must not outlive the document
  for (const auto& item : dump["catalogue"]) {
    ComPtr<host::IHartItem> view = host().Find(item["name"]);
    ASSERT_TRUE(view) << item["name"];
    ComPtr<host::IHartItemRef> ref;
    ASSERT_EQ(view->get_Reference(ref.put()), S_OK);
    std::string name;
    // No row of the kind table uses -1, so a get_Kind that returned S_OK without writing its
    // result would fail the comparison.
    std::int32_t kind = -1;
    ASSERT_EQ(ref->get_Name(&name), S_OK);
    ASSERT_EQ(ref->get_Kind(&kind), S_OK);
    EXPECT_EQ(name, item["name"]);
    EXPECT_EQ(kind, item["kind"]);
  }
}

TEST_F(FrameTest, ASecondCatalogueCallRegistersTheKindAgain) {
  // The fixture's host has its 70 commands already. Registration does not look for duplicates: the
  // second call appends to both the catalogue and CommandList, while RelationList, though passed
  // in, keeps its 13 entries.
  ASSERT_EQ(host().Model()->InitCommands(host().ComponentModel().get(), host().CommandList().get(),
                                         host().RelationList().get()),
            S_OK);
  nlohmann::json dump = host().Dump();
  EXPECT_EQ(dump["catalogue"].size(), 361u + 70u);
  EXPECT_EQ(dump["CommandList"].size(), 140u);
  EXPECT_EQ(dump["RelationList"].size(), 13u);
}

TEST_F(FrameTest, EditDisplaysRegisterNothingAndCallNothing) {
  // Drops the calls left by the fixture's own registration, so an empty log afterwards speaks for
  // InitEditDisplays alone.
  host().ClearLog();
  ASSERT_EQ(
      host().Model()->InitEditDisplays(host().ComponentModel().get(), host().CommandList().get(),
                                       host().RelationList().get()),
      S_OK);
  EXPECT_TRUE(host().Log().empty());
  EXPECT_EQ(host().Dump()["catalogue"].size(), 361u);
}

// Registration of one command: two creations and six host calls.
constexpr std::size_t kCallsPerCommand = 8;

TEST(FrameRegistration, AFailingCallEndsTheRegistryWithItsCode) {
  // Takes its baseline before any host exists. Each host below lives in an inner block, so it and
  // its smart pointers are gone by the time Added() is compared with 0.
  const testing_support::LiveObjectsAtStart live;
  std::size_t total = 0;
  {
    // An undisturbed run gives the number of calls, 70 * 8 = 560, and the loop then fails each of
    // them once on a fresh host.
    refhost::Host probe(testing_support::NewModel());
    ASSERT_EQ(probe.Model()->InitCommands(probe.ComponentModel().get(), probe.CommandList().get(),
                                          probe.RelationList().get()),
              S_OK);
    total = probe.Log().size();
  }
  ASSERT_EQ(total, 70 * kCallsPerCommand);
  for (std::size_t k = 1; k <= total; ++k) {
    SCOPED_TRACE("failing call " + std::to_string(k));
    // Every position gets a code of its own, from 0x80040001 to 0x80040230 for call 560, so a
    // match shows that the failing call's code came back unchanged and was not replaced by a
    // general one.
    const HRESULT code = platform::Code(0x80040000u + static_cast<unsigned>(k));
    {
      refhost::Host h(testing_support::NewModel());
      ComPtr<host::IHartComponentModel> model = h.ComponentModel();
      ComPtr<host::IHartReferenceList> commands = h.CommandList(), relations = h.RelationList();
      // The counts are read while the local smart pointers already hold their references, so the
      // same values must come back after the failed call. A higher count would mean that an error
      // path kept a reference.
      const auto modelRefs = RefCountOf(model.get()), listRefs = RefCountOf(commands.get());
      const auto selfRefs = RefCountOf(h.Model().get());
      h.InjectFault({static_cast<int>(k), "", code});
      ASSERT_EQ(h.Model()->InitCommands(model.get(), commands.get(), relations.get()), code);
      EXPECT_EQ(h.Log().size(), k) << "no call after the failing one";
      nlohmann::json dump = h.Dump();
      // Call k fails, so k - 1 calls succeeded, and an item is in the catalogue only after all
      // eight of its own. For k = 12, 11 calls give done = 1 and remainder 3: one item, one
      // reference. For k = 13, 12 calls give done = 1 and remainder 4: still one item, but two
      // references, since the second command's entry in CommandList is not taken back on failure.
      const std::size_t done = (k - 1) / kCallsPerCommand;
      EXPECT_EQ(dump["catalogue"].size(), done);
      // The reference enters CommandList at the fourth call of its item.
      EXPECT_EQ(dump["CommandList"].size(), done + ((k - 1) % kCallsPerCommand >= 4 ? 1 : 0));
      EXPECT_EQ(RefCountOf(model.get()), modelRefs);
      EXPECT_EQ(RefCountOf(commands.get()), listRefs);
      EXPECT_EQ(RefCountOf(h.Model().get()), selfRefs);
    }
    ASSERT_EQ(live.Added(), 0) << "host objects leaked";
  }
}

TEST(FrameRegistration, RegistrationCallsFollowTheFixedOrder) {
  refhost::Host h(testing_support::NewModel());
  ASSERT_EQ(h.Model()->InitArrays(h.ComponentModel().get(), h.CommandList().get(),
                                  h.RelationList().get()),
            S_OK);
  // Three arrays at seven calls each; a command needs eight because its reference also goes into
  // CommandList. The fatal check also guarantees that the seven entries copied next exist.
  ASSERT_EQ(h.Log().size(), 3 * 7u);
  const std::vector<std::string> first(h.Log().begin(), h.Log().begin() + 7);
  const std::vector<std::string> expected = {
      "create HartItemArray",
      "create HartItemRef",
      "IHartItemRef.Init(\"sensor_variables\", 8)",
      "IHartItemArray.put_Reference(sensor_variables/8)",
      "IHartComponentModel.get_Items()",
      "IHartItemArray.get_AsItem()",
      "IHartItemList.Add(sensor_variables/8)",
  };
  ASSERT_EQ(first.size(), expected.size());
  // Each entry is compared only up to the opening parenthesis, as a prefix of the logged line, so
  // the arguments in the expected list serve the failure message. An entry without a parenthesis
  // is compared whole, because substr with npos takes the full string.
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(first[i].rfind(expected[i].substr(0, expected[i].find('(')), 0), 0u)
        << first[i] << " should be " << expected[i];
}

// An empty reference list where a kind must add its references ends the registry at the
// first item's Add with E_POINTER; kinds that do not use the lists ignore them.
TEST(FrameRegistration, AnEmptyReferenceListIsAFailureOnlyWhereItIsUsed) {
  const testing_support::LiveObjectsAtStart live;
  using Member = HRESULT (host::IDDDataModel::*)(
      host::IHartComponentModel*, host::IHartReferenceList*, host::IHartReferenceList*);
  // The member pointer lets one loop drive different Init functions. A false flag passes a null
  // pointer for that list, and `registered` is the catalogue's size expected after the call.
  struct ListCase {
    const char* what;
    Member member;
    bool withCommandList;
    bool withRelationList;
    HRESULT expected;
    std::size_t registered;
  };
  const ListCase cases[] = {
      {"commands without CommandList", &host::IDDDataModel::InitCommands, false, true, E_POINTER,
       0},
      {"relations without RelationList", &host::IDDDataModel::InitRelations, true, false, E_POINTER,
       0},
      {"variables without lists", &host::IDDDataModel::InitVariables, false, false, S_OK, 185},
      {"relations without CommandList", &host::IDDDataModel::InitRelations, false, true, S_OK, 15},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.what);
    {
      refhost::Host h(testing_support::NewModel());
      host::IHartReferenceList* commands = c.withCommandList ? h.CommandList().get() : nullptr;
      host::IHartReferenceList* relations = c.withRelationList ? h.RelationList().get() : nullptr;
      EXPECT_EQ((h.Model().get()->*c.member)(h.ComponentModel().get(), commands, relations),
                c.expected);
      EXPECT_EQ(h.Dump()["catalogue"].size(), c.registered);
      if (FAILED(c.expected)) {
        ASSERT_FALSE(h.Log().empty());
        // Init is the third call of an item, after the two creations. The null list is noticed
        // before any further host call, so the item that was created never reaches the catalogue
        // and must be released, which the leak check after the block confirms.
        EXPECT_EQ(h.Log().back().rfind("IHartItemRef.Init(", 0), 0u)
            << "the registry stops where the reference would go into the list";
      }
    }
    EXPECT_EQ(live.Added(), 0) << "host objects leaked";
  }
}

struct NameCase {
  const char* name;
  const char* why;
};

// A name that matches no variable is a success, not an error: the object passes through to `out`
// and no host call is made. Code that adds names to the dispatch must keep the comparison exact in
// case, blanks and length.
TEST_F(FrameTest, DispatchMatchesNamesExactly) {
  const NameCase cases[] = {
      {"Alarm_selection_code", "other letter case"}, {"alarm_selection_code ", "trailing blank"},
      {" alarm_selection_code", "leading blank"},    {"", "empty"},
      {"read_pv", "a name of another kind"},         {"alarm_selection", "a prefix"},
  };
  ComPtr<host::IHartItem> view = host().Find("alarm_selection_code");
  ComPtr<IHartVariable> var;
  ASSERT_EQ(view->get_AsVariable(var.put()), S_OK);
  for (const NameCase& c : cases) {
    host().ClearLog();
    IHartVariable* obj = var.get();
    // `obj` is an in/out parameter that owns a reference of its own, apart from the one in `var`.
    // `out` comes back with another, so the two are released separately even though they point to
    // the same object.
    obj->AddRef();
    IHartVariable* out = nullptr;
    EXPECT_EQ(host().Model()->ComputeVarAttrs(host().Kernel().get(), host().ComponentModel().get(),
                                              c.name, &obj, &out),
              S_OK)
        << c.why;
    EXPECT_EQ(obj, var.get()) << c.why;
    EXPECT_EQ(out, var.get()) << c.why;
    EXPECT_TRUE(host().Log().empty()) << c.why << ": no routine may run";
    if (out) out->Release();
    obj->Release();
  }
  // The exact name runs the routine.
  host().ClearLog();
  IHartVariable* obj = var.get();
  obj->AddRef();
  IHartVariable* out = nullptr;
  EXPECT_EQ(host().Model()->ComputeVarAttrs(host().Kernel().get(), host().ComponentModel().get(),
                                            "alarm_selection_code", &obj, &out),
            S_OK);
  // Shows that a routine that runs does leave entries in the log; without this, the empty logs
  // above would prove little.
  EXPECT_FALSE(host().Log().empty());
  EXPECT_EQ(out, var.get());
  if (out) out->Release();
  obj->Release();
}

TEST_F(FrameTest, AnEmptyObjForAnUnknownNameIsNoFailure) {
  IHartVariable* obj = nullptr;
  // A non-null marker that is never dereferenced: it shows that the member writes null to `out`
  // itself instead of leaving the caller's value. The later tests that start from 1 rely on the
  // same trick.
  IHartVariable* out = reinterpret_cast<IHartVariable*>(1);
  EXPECT_EQ(host().Model()->ComputeVarAttrs(host().Kernel().get(), host().ComponentModel().get(),
                                            "no_such_variable", &obj, &out),
            S_OK);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(obj, nullptr);
  // A known name with an empty Obj ends the request: there is nothing to write into.
  out = reinterpret_cast<IHartVariable*>(1);
  EXPECT_EQ(host().Model()->ComputeVarAttrs(host().Kernel().get(), host().ComponentModel().get(),
                                            "alarm_selection_code", &obj, &out),
            E_POINTER);
  EXPECT_EQ(out, nullptr);
}

TEST_F(FrameTest, VarTypeWritesWhatVarAttrsWrites) {
  ComPtr<IHartVariable> var;
  ASSERT_EQ(host().Find("alarm_selection_code")->get_AsVariable(var.put()), S_OK);
  // Returns a copy of the log, since the deduced return type drops any reference. The first run's
  // calls therefore survive the clearing at the start of the second.
  auto run = [&](bool viaType) {
    host().ClearLog();
    IHartVariable* obj = var.get();
    obj->AddRef();
    IHartVariable* out = nullptr;
    auto* m = host().Model().get();
    HRESULT hr = viaType ? m->ComputeVarType(host().Kernel().get(), host().ComponentModel().get(),
                                             "alarm_selection_code", &obj, &out)
                         : m->ComputeVarAttrs(host().Kernel().get(), host().ComponentModel().get(),
                                              "alarm_selection_code", &obj, &out);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(out, var.get());
    if (out) out->Release();
    obj->Release();
    return host().Log();
  };
  const std::vector<std::string> attrs = run(false);
  // Two empty logs would also be equal, so the first run must be shown to have done something.
  EXPECT_FALSE(attrs.empty());
  EXPECT_EQ(run(true), attrs);
}

TEST_F(FrameTest, AFailingCallEndsTheRequestAndKeepsObj) {
  ComPtr<IHartVariable> var;
  ASSERT_EQ(host().Find("alarm_selection_code")->get_AsVariable(var.put()), S_OK);
  ComPtr<host::IHartKernel> kernel = host().Kernel();
  ComPtr<host::IHartComponentModel> model = host().ComponentModel();
  const auto kernelRefs = RefCountOf(kernel.get()), modelRefs = RefCountOf(model.get());
  const auto varRefs = RefCountOf(var.get()), selfRefs = RefCountOf(host().Model().get());
  host().ClearLog();
  // Fails the third host call, which lies inside the routine: two calls have succeeded by then, so
  // the reference counts below also cover what those had acquired.
  host().InjectFault({3, "", DISP_E_OVERFLOW});
  IHartVariable* obj = var.get();
  obj->AddRef();
  IHartVariable* out = reinterpret_cast<IHartVariable*>(1);
  EXPECT_EQ(host().Model()->ComputeVarAttrs(kernel.get(), model.get(), "alarm_selection_code", &obj,
                                            &out),
            DISP_E_OVERFLOW);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(obj, var.get());
  EXPECT_EQ(host().Log().size(), 3u) << "the request ends at the failing call";
  // The test's own reference has to go before the counts are compared, because varRefs was read
  // before the AddRef.
  obj->Release();
  EXPECT_EQ(RefCountOf(kernel.get()), kernelRefs);
  EXPECT_EQ(RefCountOf(model.get()), modelRefs);
  EXPECT_EQ(RefCountOf(var.get()), varRefs);
  EXPECT_EQ(RefCountOf(host().Model().get()), selfRefs);
}

// Unlike a known variable name, no name here turns a null object into E_POINTER; the null is
// simply handed on to `out`.
TEST_F(FrameTest, EditDisplayRequestsReturnObjForEveryName) {
  for (const char* name : {"", "root_menu", "sensor_1_type", "anything"}) {
    host::IHartEditDisplay* obj = nullptr;
    host::IHartEditDisplay* out = reinterpret_cast<host::IHartEditDisplay*>(1);
    EXPECT_EQ(host().Model()->ComputeEditDisplayAttrs(
                  host().Kernel().get(), host().ComponentModel().get(), name, &obj, &out),
              S_OK);
    EXPECT_EQ(out, nullptr);
  }
}

TEST_F(FrameTest, CompilerAttributesAreANewEmptyCollectionEachCall) {
  ComPtr<platform::IKeyedCollection> a, b;
  ASSERT_EQ(host().Model()->GetCompilerAttrs(a.put()), S_OK);
  ASSERT_EQ(host().Model()->GetCompilerAttrs(b.put()), S_OK);
  ASSERT_TRUE(a && b);
  // Both collections are still held at this point, so different addresses prove different objects;
  // a released one could have had its address reused by the next.
  EXPECT_NE(a.get(), b.get());
  std::int32_t count = -1;
  ASSERT_EQ(a->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(RefCountOf(a.get()), 1u) << "the component keeps no reference";
}

TEST_F(FrameTest, MethodBodyOfAnotherKindRunsNothing) {
  ComPtr<host::IHartItem> view = host().Find("dac_trim");
  host().ClearLog();
  host::IHartItem* obj = view.get();
  // One reference serves all three calls, because each must leave `obj` as it was. A member that
  // released or replaced it would upset the later rounds, hence the check after every call.
  obj->AddRef();
  const bool inAbort = false;
  for (const char* name : {"sensor_1_type", "Dac_trim", ""}) {
    EXPECT_EQ(host().Model()->ExecuteMethodBody(
                  host().Kernel().get(), host().ComponentModel().get(), name, &obj, &inAbort),
              S_OK);
    EXPECT_EQ(obj, view.get());
  }
  EXPECT_FALSE(inAbort);
  EXPECT_TRUE(host().Log().empty());
  obj->Release();
}

TEST_F(FrameTest, ValidityOfAVariableWithoutConditionIsTrueAndTouchesNothing) {
  ComPtr<IHartVariable> var;
  ASSERT_EQ(host().Find("alarm_selection_code")->get_AsVariable(var.put()), S_OK);
  // A snapshot of the item's whole JSON, so a change to any attribute shown there is caught, not
  // just one to the validity.
  const nlohmann::json before = host().ItemJson("alarm_selection_code");
  IHartVariable* obj = var.get();
  obj->AddRef();
  // Starts from the opposite of the expected answer, so the member must really write true. The
  // method half below resets it for the same reason.
  bool valid = false;
  EXPECT_EQ(host().Model()->ComputeVarValidity(host().Kernel().get(), host().ComponentModel().get(),
                                               "alarm_selection_code", &obj, &valid),
            S_OK);
  EXPECT_TRUE(valid);
  EXPECT_EQ(obj, var.get());
  EXPECT_EQ(host().ItemJson("alarm_selection_code"), before) << "the host's object is untouched";
  obj->Release();

  ComPtr<host::IHartMethod> method;
  ASSERT_EQ(host().Find("dac_trim")->get_AsMethod(method.put()), S_OK);
  host::IHartMethod* m = method.get();
  m->AddRef();
  valid = false;
  EXPECT_EQ(host().Model()->ComputeMethodValidity(
                host().Kernel().get(), host().ComponentModel().get(), "dac_trim", &m, &valid),
            S_OK);
  EXPECT_TRUE(valid);
  m->Release();
}

}  // namespace
