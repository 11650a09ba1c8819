// The method runtime with method bodies of the tests' own, run on the reference host's scripted
// context: the abort check after exactly the fourteen built-ins, the hand-over before exactly
// the five prompts, the locals table, buffers, text lookup, index paths and the run's own
// checks (narrowing, ids bounds, floating-point faults).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>

#include "method_bodies.h"

namespace {

using items::ItemObj;
using items::KernelArg;
using items::ModelArg;
using methods::ActionAbort;
using methods::ActionIgnore;
using methods::ActionRetry;
using methods::Buffer;
using methods::Fp;
using methods::Ids;
using methods::Int;
using methods::Localized;
using methods::Locals;
using methods::MethodPath;
using methods::NoIds;
using methods::Single;
using nlohmann::json;
using testing_support::AllSteps;
using testing_support::Bodies;
using testing_support::StatusBuffers;
using testing_support::Steps;
using testing_support::WithLocals;
using RuntimeTest = testing_support::BodyTest;
using testing_support::Lines;
using testing_support::Script;
using testing_support::StepList;
using testing_support::StepsOf;

// ---- abort checks and hand-overs -------------------------------------------------------------

struct BuiltIn {
  // Compared with the start of the step lines, so it must be the exact name the transcript gives
  // the built-in.
  const char* call;
  bool checked;    // followed by the abort check
  bool prompting;  // preceded by the locals hand-over
  // Makes the call once. The two buffers are the body's 3-byte status and its 25-byte further
  // status; only the rows whose built-in takes a buffer use them.
  std::function<void(methods::Run&, Buffer&, Buffer&)> make;
};

// The two flags of a row are what the test expects of the built-in, while the lambda only makes
// the call. A wrong flag therefore fails the test and does not change the run.
const BuiltIn kBuiltIns[] = {
    {"Abort", true, false, [](methods::Run& r, Buffer&, Buffer&) { r.Abort(); }},
    {"Acknowledge", true, true, [](methods::Run& r, Buffer&, Buffer&) { r.Acknowledge("a"); }},
    {"DelayFor", true, true, [](methods::Run& r, Buffer&, Buffer&) { r.DelayFor(2, "d"); }},
    {"DisplayResponseStatus", true, false,
     [](methods::Run& r, Buffer&, Buffer&) { r.DisplayResponseStatus(40, 3); }},
    {"DisplayStatusBit", true, false,
     [](methods::Run& r, Buffer&, Buffer&) { r.DisplayStatusBit("xmtr_specific_status_0", 1); }},
    {"GetDeviceVariableValue", true, true,
     [](methods::Run& r, Buffer&, Buffer&) { r.GetDeviceVariableValue("v", NoIds, "tag"); }},
    {"GetMoreStatus", true, false,
     [](methods::Run& r, Buffer& status, Buffer& more) { r.GetMoreStatus(status, more); }},
    {"GetVariableId", true, false,
     [](methods::Run& r, Buffer&, Buffer&) { r.GetVariableId("tag"); }},
    {"ProcessAbort", true, false, [](methods::Run& r, Buffer&, Buffer&) { r.ProcessAbort(); }},
    {"SelectFromList", true, true,
     [](methods::Run& r, Buffer&, Buffer&) { r.SelectFromList("s", NoIds, "a;b"); }},
    {"SendCommand", true, false, [](methods::Run& r, Buffer&, Buffer&) { r.SendCommand(0); }},
    {"SendCommandTransaction", true, false,
     [](methods::Run& r, Buffer&, Buffer&) { r.SendCommandTransaction(0, 0); }},
    {"SendCommandWithStatus", true, false,
     [](methods::Run& r, Buffer& status, Buffer&) { r.SendCommandWithStatus(0, status); }},
    {"SetCommStatusAction", false, false,
     [](methods::Run& r, Buffer&, Buffer&) { r.SetCommStatusAction(255, ActionIgnore); }},
    {"SetAllResponseCodesAction", false, false,
     [](methods::Run& r, Buffer&, Buffer&) { r.SetAllResponseCodesAction(ActionIgnore); }},
    {"SetResponseCodeAction", false, false,
     [](methods::Run& r, Buffer&, Buffer&) { r.SetResponseCodeAction(32, ActionRetry); }},
    {"SetDeviceStatusAction", false, false,
     [](methods::Run& r, Buffer&, Buffer&) { r.SetDeviceStatusAction(255, ActionIgnore); }},
    {"SetNoDeviceAction", false, false,
     [](methods::Run& r, Buffer&, Buffer&) { r.SetNoDeviceAction(ActionIgnore); }},
    {"AddAbortMethod", false, false,
     [](methods::Run& r, Buffer&, Buffer&) { r.AddAbortMethod("give_unit_notice"); }},
    {"RemoveAbortMethod", false, false,
     [](methods::Run& r, Buffer&, Buffer&) { r.RemoveAbortMethod("give_unit_notice"); }},
    {"AssignDouble", false, false,
     [](methods::Run& r, Buffer&, Buffer&) { r.AssignDouble("tag", 1); }},
    {"AssignFloat", false, false,
     [](methods::Run& r, Buffer&, Buffer&) { r.AssignFloat("tag", 1); }},
    {"AssignInteger", false, false,
     [](methods::Run& r, Buffer&, Buffer&) { r.AssignInteger("tag", 1); }},
    {"GetFloatValue", false, false,
     [](methods::Run& r, Buffer&, Buffer&) { r.GetFloatValue("tag"); }},
    {"GetIntegerValue", false, false,
     [](methods::Run& r, Buffer&, Buffer&) { r.GetIntegerValue("tag"); }},
};

// Each built-in runs once with the run aborted right after it, then a marker step follows.
void DefineBuiltInBody(const BuiltIn& b) {
  // The body keeps a reference to the row after this function returns. That holds because the rows
  // are elements of a table with static lifetime; a temporary row would dangle by the time the
  // body runs.
  Bodies()["self_test"] = WithLocals<StatusBuffers>([&b](methods::Run& run, StatusBuffers& l) {
    auto& [status, more] = l;
    b.make(run, status, more);
    // Its own row says it is neither checked nor prompting, so as a marker it adds one step and
    // neither reads the abort flag nor hands over locals.
    run.SetNoDeviceAction(ActionIgnore);  // the marker
  });
  // The abort method that the script lists. It prompts once, so an abort run that really starts
  // adds one hand-over of its own to the transcript.
  Bodies()["give_unit_notice"] = Steps([](methods::Run& run) { run.Acknowledge("notice"); });
}

// Every row runs twice, as an ordinary run and as one already in abort, because the same raised
// flag ends the body in the first and lets it go on in the second.
TEST_F(RuntimeTest, TheAbortCheckFollowsExactlyTheFourteenBuiltIns) {
  for (const BuiltIn& b : kBuiltIns) {
    for (const bool inAbort : {false, true}) {
      SCOPED_TRACE(std::string(b.call) + (inAbort ? ", in abort" : ""));
      DefineBuiltInBody(b);
      // The flag is raised after the first call of the row's built-in, so whatever follows that
      // step shows whether the runtime looked at the flag.
      json script = {{"abort_after", {{{"call", b.call}, {"nth", 1}}}},
                     {"abort_list", {"give_unit_notice"}},
                     {"in_abort", inAbort}};
      const json t = RunBody("self_test", script);
      // An aborted run also ends with a zero result, so the result cannot tell an abort from a
      // normal end; the steps below do.
      ASSERT_EQ(t["result"], "0x00000000") << t["stopped"];
      Lines steps = AllSteps(t);
      const std::string call = b.call;
      // The name must be the whole line or be followed by a space. "SendCommand" thus finds
      // "SendCommand [0]" but not "SendCommandTransaction [0,0]". Steps of the abort method start
      // with its name and a colon, so they do not match either.
      auto at = std::find_if(steps.begin(), steps.end(), [&](const std::string& s) {
        return s == call || s.rfind(call + " ", 0) == 0;
      });
      ASSERT_NE(at, steps.end());
      // For the SetNoDeviceAction row the call and the marker give the same line. The search stops
      // at the first, which leaves the second here as the marker.
      const std::vector<std::string> after(at + 1, steps.end());
      const std::string marker = "SetNoDeviceAction [0]";
      // Neither the built-in nor the marker reads the flag, so the raised flag goes unnoticed up
      // to the end of the body.
      if (!b.checked) {
        EXPECT_EQ(after, std::vector<std::string>{marker});
      } else if (inAbort) {
        // In abort the flag is still read and found true, but the body carries on to the marker
        // and no second abort run starts.
        EXPECT_EQ(after, (std::vector<std::string>{"Aborted -> true", marker}));
      } else {
        // Guards the fixed indexes below, and makes sure that the last line is a different step
        // from the first reading of the list at index 1.
        ASSERT_GE(after.size(), 4u);
        EXPECT_EQ(after.front(), "Aborted -> true");
        EXPECT_EQ(after[1], "AbortMethods -> [\"give_unit_notice\"]");
        // The prefix appears because this step belongs to the abort method's run and not to
        // self_test.
        EXPECT_EQ(after[2], "give_unit_notice: GetMethodContext [\"give_unit_notice\"]");
        EXPECT_EQ(after.back(), "AbortMethods -> [\"give_unit_notice\"]");
        EXPECT_EQ(std::count(after.begin(), after.end(), marker), 0) << "the body ended";
      }
      // This counts the steps of nested runs too. Acknowledge outside abort gives 1 + 1 = 2
      // hand-overs, Acknowledge in abort gives 1, and SendCommand outside abort gives 0 + 1 = 1.
      const std::size_t handOvers = StepsOf(t, "SetLocals").size();
      const std::size_t nested = inAbort || !b.checked ? 0 : 1;  // the notice's own
      EXPECT_EQ(handOvers, (b.prompting ? 1u : 0u) + nested);
      if (b.prompting) {
        ASSERT_NE(at, steps.begin());
        // The hand-over must be the step directly before the prompt. Both buffers are still all
        // zero, as the body has written nothing before its first call.
        EXPECT_EQ(*(at - 1),
                  "SetLocals [[[\"status\",{\"bytes\":[0,0,0],\"size\":3}],"
                  "[\"xmtr_status\",{\"bytes\":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,"
                  "0,0,0,0,0,0],\"size\":25}]]]");
      }
    }
  }
}

// ---- locals, buffers and texts -------------------------------------------------------------

TEST_F(RuntimeTest, EachHandOverCopiesTheLocalsInDeclarationOrder) {
  // C++ initialises members in the order they are declared, whatever the order of the initialiser
  // list. Moving a field therefore changes the order of the table and of the names bound in the
  // body.
  struct Declared {
    explicit Declared(Locals& l)
        : count(l, "count"),
          status(l, "status", 3),
          level(l, "level"),
          ids(l, "ids", 2),
          text(l, "text", 10) {}
    Int count;
    Buffer status;
    Single level;
    Ids ids;
    Buffer text;
  };
  Bodies()["self_test"] = WithLocals<Declared>([](methods::Run& run, Declared& l) {
    // Bound by reference, so that the assignments below reach the locals that are handed over and
    // not a copy of them.
    [[maybe_unused]] auto& [count, status, level, ids, text] = l;
    run.Acknowledge("first");
    count = 7;
    level = 2.5f;
    ids.Set(1, 42);
    // With the language "de" the lookup yields "Zweite", which is put in the text buffer before
    // the hand-over. The second table therefore shows it as text where the first shows ten zero
    // bytes.
    run.Acknowledge(Localized("Second|de|Zweite", text), ids);
  });
  const json t = RunBody("self_test", {{"language", "de"}});
  ASSERT_EQ(t["result"], "0x00000000");
  const StepList tables = StepsOf(t, "SetLocals");
  ASSERT_EQ(tables.size(), 2u);
  const json zeros10 = json::array({0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // The table is an array of pairs because a JSON object here sorts its keys and would hide the
  // declaration order. It still holds the old values although the body changed them later, which
  // shows that a hand-over is a copy.
  EXPECT_EQ(tables[0]["args"][0],
            json::parse(R"([["count",0],["status",{"size":3,"bytes":[0,0,0]}],["level",0.0],
                            ["ids",[0,0]],["text",{"size":10,"bytes":[0,0,0,0,0,0,0,0,0,0]}]])"));
  EXPECT_EQ(tables[1]["args"][0],
            json::parse(R"([["count",7],["status",{"size":3,"bytes":[0,0,0]}],["level",2.5],
                            ["ids",[0,42]],["text",{"size":10,"text":"Zweite"}]])"));
  EXPECT_EQ(StepsOf(t, "Acknowledge")[1]["args"], json::parse(R"(["Zweite",[0,42]])"));
  // The buffers are created and sized in declaration order before the context is obtained.
  ASSERT_GE(t["log"].size(), 5u);
  // Only the two buffers create host objects; the integer, the single and the ids between them
  // leave no call in the log.
  const std::vector<std::string> head(t["log"].begin(), t["log"].begin() + 5);
  EXPECT_EQ(head, (std::vector<std::string>{
                      "create HartMethodLocal", "IHartMethodLocal.put_Size(3)",
                      "create HartMethodLocal", "IHartMethodLocal.put_Size(10)",
                      "IHartComponentModel.GetMethodContext(self_test/4, \"self_test\")"}));
}

// Texts are looked up prompt first, then options; paths are resolved after the lookup and
// before the hand-over; the texts are read back right before the call.
TEST_F(RuntimeTest, TextLookupPathAndHandOverComeInTheirOrder) {
  // Static, so that the lambda below can use it without a capture.
  static const MethodPath kPath{frame::At("dynamic_variables", 1, "ANALOG_VALUE"),
                                methods::kPathSite<frame::kCommon2Source, 1, 2, 3>};
  struct Declared {
    explicit Declared(Locals& l) : one(l, "one", 60), two(l, "two", 60) {}
    Buffer one;
    Buffer two;
  };
  Bodies()["self_test"] = WithLocals<Declared>([](methods::Run& run, Declared& l) {
    [[maybe_unused]] auto& [one, two] = l;
    // Prompt and options need a buffer each, since both texts are held at once until the call. The
    // next statement can use the first buffer again because this call is over by then.
    run.SelectFromList(Localized("Q", one), NoIds, Localized("A;B", two));
    run.GetDeviceVariableValue(Localized("V", one), NoIds, kPath);
  });
  const json t = RunBody("self_test");
  ASSERT_EQ(t["result"], "0x00000000");
  // Keeps the calls on the context, the locals and the kernel, cut at the bracket so that only
  // their order is compared. Creations and calls on other interfaces are dropped.
  std::vector<std::string> log;
  for (const json& line : t["log"]) {
    const std::string s = line;
    if (s.rfind("IHartMethodContext.", 0) == 0 || s.rfind("IHartMethodLocal.", 0) == 0 ||
        s.rfind("IHartKernel.", 0) == 0)
      log.push_back(s.substr(0, s.find('(')));
  }
  // Each lookup is stored at once, so the hand-over already carries the new texts. The second call
  // has one text and a path, hence one lookup, three kernel calls and a single read-back.
  const std::vector<std::string> expected = {
      "IHartMethodLocal.put_Size",
      "IHartMethodLocal.put_Size",
      "IHartMethodContext.LocalizeText",
      "IHartMethodLocal.put_Value",
      "IHartMethodContext.LocalizeText",
      "IHartMethodLocal.put_Value",
      "IHartMethodContext.SetLocals",
      "IHartMethodLocal.get_Value",
      "IHartMethodLocal.get_Value",
      "IHartMethodContext.SelectFromList",
      "IHartMethodContext.get_Aborted",
      "IHartMethodContext.LocalizeText",
      "IHartMethodLocal.put_Value",
      "IHartKernel.ResolveItemArray",
      "IHartKernel.GetArrayElement",
      "IHartKernel.GetCollectionMember",
      "IHartMethodContext.SetLocals",
      "IHartMethodLocal.get_Value",
      "IHartMethodContext.GetDeviceVariableValue",
      "IHartMethodContext.get_Aborted",
  };
  EXPECT_CALLS_EQ(log, expected);
  // The path reaches the built-in as the name of the resolved variable: member ANALOG_VALUE of
  // element 1 of dynamic_variables.
  EXPECT_EQ(StepsOf(t, "GetDeviceVariableValue")[0]["args"][2], "ma_analog_output_1_value");
}

// An index variable's value comes from the context, read after the array resolved.
TEST_F(RuntimeTest, AnIndexVariableIsReadThroughTheContext) {
  // The index is given as a variable's name and not as a number, so its value is known only when
  // the method runs.
  static const MethodPath kPath{frame::At("dynamic_variables", "write_protect", "ANALOG_VALUE"),
                                methods::kPathSite<frame::kDeviceSource, 1, 2, 3>};
  Bodies()["self_test"] = Steps([](methods::Run& run) { run.GetIntegerValue(kPath); });
  const json t = RunBody("self_test", {{"values", {{"write_protect", 1}}}});
  ASSERT_EQ(t["result"], "0x00000000");
  // The index is read first and gives 1, then the variable found through it is read. The script
  // sets no value for that one, and the host answers 0.
  EXPECT_STEPS_EQ(
      testing_support::Road(t),
      (std::vector<std::string>{"GetMethodContext [\"self_test\"]",
                                "GetIntegerValue [\"write_protect\"] -> 1",
                                "GetIntegerValue [\"ma_analog_output_1_value\"] -> 0"}));
  // Shows that the value read from the context, 1, is what selects the array element.
  bool element = false;
  for (const json& line : t["log"])
    element = element || line == "IHartKernel.GetArrayElement(dynamic_variables/8, I2:1)";
  EXPECT_TRUE(element) << t["log"].dump(1);
}

// ---- the run's own checks ------------------------------------------------------------------

TEST(MethodNumbers, NarrowingOutOfRangeFails) {
  EXPECT_EQ(methods::Narrow<std::int16_t>(-32768), -32768);
  EXPECT_EQ(methods::Narrow<std::uint8_t>(std::int16_t{255}), 255);
  // One step beyond each end of the 16-bit range, which runs from -32768 to 32767.
  for (std::int32_t bad : {32768, -32769}) {
    try {
      methods::Narrow<std::int16_t>(bad);
      ADD_FAILURE() << bad;
    } catch (const frame::HostFailure& f) {
      EXPECT_EQ(f.hr, DISP_E_OVERFLOW);
    }
  }
  // A plain cast would turn -1 into 255 and 256 into 0 without a word; both must throw instead.
  EXPECT_THROW(methods::Narrow<std::uint8_t>(-1), frame::HostFailure);
  EXPECT_THROW(methods::Narrow<std::uint8_t>(256), frame::HostFailure);
}

// The faults of one expression, found from its operands and results.
TEST(MethodNumbers, FloatingPointFaultsAreFoundInSoftware) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double max = std::numeric_limits<float>::max();
  struct Case {
    const char* what;
    Fp value;
    HRESULT code;  // S_OK: no fault
  };
  // A fault is recorded where an operation first makes a NaN or an infinity out of operands that
  // were not so already, hence the cases that pass through. The largest float is 2^128 - 2^104 and
  // its last place is worth 2^104. Adding 2^103 is a tie that rounds to 2^128 and overflows, while
  // adding 2^102 falls back to the largest float.
  const Case cases[] = {
      {"16 / (20 - 4) * (12.5 - 4) + 4", 16.0 / (Fp(20.0f) - 4.0f) * (Fp(12.5f) - 4.0f) + 4.0,
       S_OK},
      {"zero times infinity", Fp(0.0) * inf, DISP_E_EXCEPTION},
      {"infinity less infinity", Fp(inf) - inf, DISP_E_EXCEPTION},
      {"zero by zero", Fp(0.0) / 0.0, DISP_E_EXCEPTION},
      {"one by zero", Fp(1.0) / 0.0, DISP_E_DIVBYZERO},
      {"minus one by minus zero", Fp(-1.0) / -0.0, DISP_E_DIVBYZERO},
      {"infinity by zero", Fp(inf) / 0.0, S_OK},
      {"a NaN passes through", Fp(nan) * 0.0 + 1.0, S_OK},
      {"an infinity passes through", Fp(inf) * 2.0 + 1.0, S_OK},
      {"beyond double range", Fp(1e300) * 1e300, DISP_E_OVERFLOW},
      {"beyond single range", Fp(1e38) * 10.0, DISP_E_OVERFLOW},
      {"the largest float", Fp(max) * 1.0, S_OK},
      {"half a place above it rounds up", Fp(max) + std::ldexp(1.0, 103), DISP_E_OVERFLOW},
      {"just below that rounds down", Fp(max) + std::ldexp(1.0, 102), S_OK},
      {"a fault sticks through later operations", (Fp(1.0) / 0.0) * 2.0 + 5.0, DISP_E_DIVBYZERO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new status for each case, so that a fault of one case cannot show up in the next.
    methods::FpStatus status;
    status.Record(c.value.Faults());
    // Must come before the test: 1e38 times 10 is an ordinary double, and only rounding it to
    // single finds the overflow.
    const float rounded = status.Round(c.value.Value());
    try {
      status.Test();
      EXPECT_EQ(c.code, S_OK);
    } catch (const frame::HostFailure& f) {
      EXPECT_EQ(f.hr, c.code);
    }
    // A NaN never equals itself, so only finite values are compared.
    if (c.code == S_OK && std::isfinite(c.value.Value())) {
      EXPECT_EQ(rounded, static_cast<float>(c.value.Value()));
    }
  }
}

// A check that fails ends the run at once with its code: no further call, no abort run.
TEST_F(RuntimeTest, TheRunsOwnChecksEndTheRun) {
  struct Case {
    const char* what;
    std::function<void(methods::Run&, Ids&, Buffer&)> steps;
    HRESULT code;
  };
  // The locals are two ids and a 3-byte buffer, so index 2 and byte 3 are each the first one past
  // the end. In the last case 1 + 1 is faultless itself; the check fails on the overflow left by
  // the rounding before it, with no host call in between.
  const Case cases[] = {
      {"a 16-bit assignment of 40000",
       [](methods::Run& r, Ids&, Buffer&) { r.AssignInteger("tag", 40000); }, DISP_E_OVERFLOW},
      {"a byte of 256", [](methods::Run&, Ids&, Buffer& b) { b.SetByte(0, 256); }, DISP_E_OVERFLOW},
      {"an ids write past the end", [](methods::Run&, Ids& ids, Buffer&) { ids.Set(2, 1); },
       DISP_E_BADINDEX},
      {"an ids read before the start", [](methods::Run&, Ids& ids, Buffer&) { (void)ids[-1]; },
       DISP_E_BADINDEX},
      {"a byte past the buffer's size", [](methods::Run&, Ids&, Buffer& b) { b.GetByte(3); },
       E_INVALIDARG},
      {"a scale of zero width",
       [](methods::Run& r, Ids&, Buffer&) { r.Checked(16.0 / (Fp(4.0f) - 4.0f)); },
       DISP_E_DIVBYZERO},
      {"an overflowing rounding before the test",
       [](methods::Run& r, Ids&, Buffer&) {
         r.Round(1e39);
         r.Checked(Fp(1.0) + 1.0);
       },
       DISP_E_OVERFLOW},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    struct Declared {
      explicit Declared(Locals& l) : ids(l, "ids", 2), status(l, "status", 3) {}
      Ids ids;
      Buffer status;
    };
    Bodies()["self_test"] = WithLocals<Declared>([&c](methods::Run& run, Declared& l) {
      [[maybe_unused]] auto& [ids, status] = l;
      // Leaves one known step before the failure and puts a method on the abort list, so that an
      // abort run started by mistake would show in the steps.
      run.AddAbortMethod("give_unit_notice");
      c.steps(run, ids, status);
      // Reached only if the check did not end the run, and it would then add steps after
      // AddAbortMethod.
      run.ProcessAbort();
    });
    const json t = RunBody("self_test");
    // The first ten characters are "0x" and the eight hex digits, the form in which a transcript
    // gives its result.
    EXPECT_EQ(t["result"], platform::DescribeResult(c.code).substr(0, 10));
    ASSERT_FALSE(t["steps"].empty());
    EXPECT_EQ(t["steps"].back()["call"], "AddAbortMethod") << "nothing after the failure";
  }
}

// The floating-point status holds the faults since the last host call: a rounding that
// overflowed is forgotten once the host has been called.
TEST_F(RuntimeTest, AHostCallClearsTheFloatingPointStatus) {
  Bodies()["self_test"] = Steps([](methods::Run& run) {
    // 1e39 is beyond single range, so this returns infinity and records an overflow without
    // throwing.
    const float value = run.Round(1e39);
    // The host call that clears the status. Without it the check in the next statement would end
    // the run with the overflow.
    run.GetIntegerValue("tag");
    run.AssignDouble("tag", run.Checked(Fp(1.0) + 1.0));
    // Confirms that the rounding did overflow, so that the run did not succeed merely because
    // there was no fault to forget.
    EXPECT_TRUE(std::isinf(value));
  });
  const json t = RunBody("self_test");
  EXPECT_EQ(t["result"], "0x00000000");
  EXPECT_EQ(StepsOf(t, "AssignDouble")[0]["args"], json::parse(R"(["tag", 2.0])"));
}

}  // namespace
