// Unit relations: a unit variable and the variables whose values are given in its unit. Six
// measurement records, the trim points of each sensor and the drift limit.
#include "frame/relation.h"
#include "variables/sensor/sensor.h"

namespace items {

using namespace frame;

namespace {

// The record's digital units serve its digital value, range values, sensor limits and span.
UnitObj MeasurementRelation(UnitObj& Obj, std::string_view record) {
  UnitRelation u(Obj);
  u.UnitVariable(sensor::Named(record, "_digital_units"));
  u.NewItems();
  u.Item(sensor::Named(record, "_digital_value"));
  for (std::string_view s : sensor::kRangeAndLimits) u.Item(sensor::Named(record, s));
  return u.Done();
}

// The sensor's trim units serve its trim point limits and values.
UnitObj TrimRelation(UnitObj& Obj, std::string_view sensorPrefix) {
  UnitRelation u(Obj);
  u.UnitVariable(sensor::Named(sensorPrefix, sensor::kTrimUnits));
  u.NewItems();
  for (std::string_view s : sensor::kTrimPoints) u.Item(sensor::Named(sensorPrefix, s));
  return u.Done();
}

}  // namespace

UnitObj UnitSpecifier_sensor1_measurement_relation(KernelArg, ModelArg, UnitObj& Obj) {
  return MeasurementRelation(Obj, "sensor1");
}

UnitObj UnitSpecifier_sensor2_measurement_relation(KernelArg, ModelArg, UnitObj& Obj) {
  return MeasurementRelation(Obj, "sensor2");
}

UnitObj UnitSpecifier_differential_measurement_relation(KernelArg, ModelArg, UnitObj& Obj) {
  return MeasurementRelation(Obj, "differential");
}

UnitObj UnitSpecifier_average_measurement_relation(KernelArg, ModelArg, UnitObj& Obj) {
  return MeasurementRelation(Obj, "average");
}

UnitObj UnitSpecifier_ambient_temp_relation(KernelArg, ModelArg, UnitObj& Obj) {
  return MeasurementRelation(Obj, "electronics_temperature");
}

UnitObj UnitSpecifier_first_good_relation(KernelArg, ModelArg, UnitObj& Obj) {
  return MeasurementRelation(Obj, "first_good");
}

UnitObj UnitSpecifier_sensor_1_trim_relation(KernelArg, ModelArg, UnitObj& Obj) {
  return TrimRelation(Obj, "sensor_1_");
}

UnitObj UnitSpecifier_sensor_2_trim_relation(KernelArg, ModelArg, UnitObj& Obj) {
  return TrimRelation(Obj, "sensor_2_");
}

UnitObj UnitSpecifier_drift_limit_relation(KernelArg, ModelArg, UnitObj& Obj) {
  UnitRelation u(Obj);
  u.UnitVariable("drift_limit_units");
  u.NewItems();
  u.Item("drift_limit");
  return u.Done();
}

}  // namespace items
