// Sensor type and connection: what is connected at each input and with how many wires. Sensor
// 1 offers the four-wire connection only while sensor 2 is not used.
#include "frame/condition.h"
#include "variables/sensor/sensor.h"

namespace items {

using namespace frame;

namespace {

// Shared by the sensor type table and both connection tables, so the value 250 carries one text in
// each list. The text before the first bar has no tag; each later text follows its own language
// tag, such as fr or de.
constexpr std::string_view kNotUsed = "Not used|fr|Non utilisé|de|Nicht verwendet|kt|siyousinai";

// The rows are not in numeric order: 14 comes first and 0 sits between 8 and 9, so a row's
// position says nothing about its value. Each value has to stay unique. The value 250 is also what
// the sensor 1 connection tests for, so changing it here means changing it there too.
constexpr EnumEntry kSensorTypes[] = {
    {14, "PT50, a=391"},
    {1, "PT100, a=385|fr|Pt100, a=385|de|Pt100, a=385|kt|.b.PT100, a=385.e."},
    {15, "PT100, a=391"},
    {2, "PT100, a=3916"},
    {3, "PT200, a=385|fr|Pt200, a=385|de|Pt200, a=385|kt|.b.PT200, a=385.e."},
    {16, "PT200, a=3916"},
    {4, "PT500, a=385|fr|Pt500, a=385|de|Pt500, a=385|kt|.b.PT500, a=385.e."},
    {5, "Ni120|de|Ni120|kt|.b.Ni120.e."},
    {6, "Copper 10"},
    {10, "Copper 50, a=426"},
    {11, "Copper 50, a=428"},
    {12, "Copper 100, a=426"},
    {13, "Copper 100, a=428"},
    {7, "PT1000, a=385"},
    {8, "Cal VanDusen"},
    {0, "Ohms|fr|Ohms|de|Ohm|kt|o-mu"},
    {9, "Special RTD/Ohms"},
    {128, "Millivolts|fr|Millivolts|de|Millivolt|kt|miriboruto"},
    {129, "T/C typ B|fr|T/C type B|de|T/C Typ B|kt|.b.T/C .e.taipu .b.B.e."},
    {130, "T/C typ E|fr|T/C type E|de|T/C Typ E|kt|.b.T/C .e.taipu .b.E.e."},
    {131, "T/C typ J|fr|T/C type J|de|T/C Typ J|kt|.b.T/C .e.taipu .b.J.e."},
    {132, "T/C typ K|fr|T/C type K|de|T/C Typ K|kt|.b.T/C .e.taipu .b.K.e."},
    {133, "T/C typ N|fr|T/C type N|de|T/C Typ N|kt|.b.T/C .e.taipu .b.N.e."},
    {134, "T/C typ R|fr|T/C type R|de|T/C Typ R|kt|.b.T/C .e.taipu .b.R.e."},
    {135, "T/C typ S|fr|T/C type S|de|T/C Typ S|kt|.b.T/C .e.taipu .b.S.e."},
    {136, "T/C typ T|fr|T/C type T|de|T/C Typ T|kt|.b.T/C .e.taipu .b.T.e."},
    {137, "T/C typ DIN L|fr|T/C type DIN L|de|T/C Typ L|kt|.b.T/C .e.taipu .b.DIN L.e."},
    {140, "T/C typ DIN U|fr|T/C type U|de|T/C Typ U|kt|.b.T/C .e.taipu .b.DIN U.e."},
    {141, "T/C typ W5Re26"},
    {143, "T/C typ GOST L"},
    {142, "Special TC/mV"},
    {250, kNotUsed},
};

// The three wire texts are named once because both connection tables use them, which keeps the
// wording for the two sensors identical.
constexpr std::string_view kTwoWire = "2 Wire|fr|2 fils|de|Zwei-Leiter|kt|2sennsiki";
constexpr std::string_view kThreeWire = "3 Wire|fr|3 fils|de|Drei-Leiter|kt|3sennsiki";
constexpr std::string_view kFourWire = "4 Wire|fr|4 fils|de|Vier-Leiter|kt|4sennsiki";

using Entries = std::span<const EnumEntry>;

// For real connections the value is the wire count itself, so 3 means three wires; 250 stands
// apart as the unused state.
constexpr EnumEntry kUpToFourWires[] = {
    {2, kTwoWire}, {3, kThreeWire}, {4, kFourWire}, {250, kNotUsed}};
// The same list without the four-wire row. Sensor 2 gets it unconditionally, sensor 1 whenever
// sensor 2 has a type other than 250.
constexpr EnumEntry kUpToThreeWires[] = {{2, kTwoWire}, {3, kThreeWire}, {250, kNotUsed}};

// Builds the type variable for either sensor; only the label differs, so a change here reaches
// both.
VarObj SensorType(Var v, std::string_view label) {
  v.Help(
      "Sensor Type- Kind of sensor connected at this time. If Spec Snsr mode is enabled, this "
      "does not apply, use Spec Snsr Type.");
  v.Label(label);
  // 250 is the largest value in the table. A new row with a higher value would need this argument
  // raised as well.
  v.EnumeratedType(250);
  v.Entries(kSensorTypes);
  v.Classes({ClassFlag::ClassFlag8, ClassFlag::ClassFlag11});
  v.Handling(true, true);
  return v.Done();
}

// Help, label and the type; the entries follow.
void BeginConnection(Var& v, std::string_view label) {
  // The Var comes in by reference because the caller passes the same object on to EndConnection,
  // which adds the entries and finishes it.
  v.Help(
      "Sensor Connection- Technique used to connect the sensor to the Field Device.  (Number of "
      "wires or Connections).");
  v.Label(label);
  v.EnumeratedType(250);
}

// The entries, then class flags and handling.
VarObj EndConnection(Var& v, Entries entries) {
  // The span does not own its rows. It views one of the constant tables above, which have static
  // storage and so outlive the call.
  v.Entries(entries);
  v.Classes({ClassFlag::ClassFlag0, ClassFlag::ClassFlag11});
  v.Handling(true, true);
  return v.Done();
}

}  // namespace

VarObj VarAttrs_sensor_1_type(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return SensorType({Kernel, ComponentModel, Obj}, "Snsr 1 Type");
}

VarObj VarAttrs_sensor_1_connection(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  Var v(Kernel, ComponentModel, Obj);
  BeginConnection(v, "Snsr 1 Conn");
  // Four wires only while sensor 2 is not used.
  const bool sensor2NotUsed = Test(Kernel, sensor::kSensor2Type, Op::Equal, 250);
  // Both branches are converted to Entries explicitly because the arrays have different lengths.
  // Without that they would decay to plain pointers and lose their row counts. With sensor 2 at
  // 250 the list is 2, 3, 4, 250; with sensor 2 at 1 it is 2, 3, 250.
  return EndConnection(v, sensor2NotUsed ? Entries(kUpToFourWires) : Entries(kUpToThreeWires));
}

VarObj VarAttrs_sensor_2_type(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return SensorType({Kernel, ComponentModel, Obj}, "Snsr 2 Type");
}

VarObj VarAttrs_sensor_2_connection(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  Var v(Kernel, ComponentModel, Obj);
  BeginConnection(v, "Snsr 2 Conn");
  // No test is made here: sensor 2 has the same three choices whatever sensor 1 is set to. The
  // array turns into a span implicitly, since there is only one candidate.
  return EndConnection(v, kUpToThreeWires);
}

}  // namespace items
