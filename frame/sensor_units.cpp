/*
 * Turns a sensor's current type into the unit codes on offer, by matching a table of tests and
 * adding one entry per code.
 */
#include "frame/sensor_units.h"

#include <cstdint>
#include <span>

#include "frame/condition.h"

namespace frame {
namespace {

using Units = std::span<const std::int32_t>;

constexpr std::int32_t kOhms[] = {37};
constexpr std::int32_t kMillivolts[] = {36};
constexpr std::int32_t kNotUsed[] = {32, 33, 34, 35, 36, 37, 250, 251};
constexpr std::int32_t kResistance[] = {32, 33, 34, 35, 37};
constexpr std::int32_t kThermocouple[] = {32, 33, 34, 35, 36};

// The row for 0 must precede the Less row: 0 is also below 17 and would otherwise get the five
// resistance units. Type 16 still matches Less, while 17 falls through to kOtherwise.
constexpr Branch<Units> kChoice[] = {
    {Op::Equal, 0, kOhms},
    {Op::Equal, 128, kMillivolts},
    {Op::Equal, 250, kNotUsed},
    {Op::Less, 17, kResistance},
};
constexpr Units kOtherwise = kThermocouple;

}  // namespace

void SensorTypeUnitEntries(Var& v, std::string_view sensorType) {
  const Units units = FirstMatch<Units>(v.Kernel(), sensorType, kChoice, kOtherwise);
  for (std::int32_t code : units) v.BorrowedEntry(code, "units_code");
}

}  // namespace frame
