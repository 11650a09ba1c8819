// The sensor-type unit choice: the engineering units that a sensor's unit variable offers,
// chosen at every request by the current value of that sensor's type variable. Tests, in this
// order, the first that holds deciding (the type is read anew for every test made):
//   = 0    ohm input          37
//   = 128  millivolt input    36
//   = 250  not used           32, 33, 34, 35, 36, 37, 250, 251
//   < 17   resistance types   32, 33, 34, 35, 37
//   else   thermocouples      32, 33, 34, 35, 36
// Each offered entry carries the unit code, the description of the same code in `units_code`
// (looked up anew for every entry) and the empty help.
#pragma once
#include <string_view>

#include "frame/variable.h"

namespace frame {

// Makes the tests on `sensorType`, then adds the borrowed entries of the chosen row in order.
void SensorTypeUnitEntries(Var& v, std::string_view sensorType);

}  // namespace frame
