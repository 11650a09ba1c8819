// Refresh relations (what the host reads again after a write) and write-as-one relations (what
// it writes together). The primary variable's range relation names its variables through
// dynamic_variables, so it follows the current mapping.
#include "frame/diagnostics.h"
#include "frame/relation.h"
#include "variables/sensor/sensor.h"

namespace items {

using namespace frame;

namespace {

// Writing a sensor's connection or type calls for re-reading the units, range values, sensor
// limits and spans of the sensor's record and of the three records computed from both
// sensors, the sensor's trim units and trim points, and the drift-limit units.
RefreshObj ConnectionRelation(KernelArg Kernel, ModelArg ComponentModel, RefreshObj& Obj,
                              std::string_view record, std::string_view sensorPrefix) {
  RefreshRelation r(Kernel, ComponentModel, Obj);
  r.NewRefreshItems();
  for (std::string_view each : {record, std::string_view("differential"),
                                std::string_view("average"), std::string_view("first_good")}) {
    r.RefreshItem(sensor::Named(each, "_digital_units"));
    for (std::string_view s : sensor::kRangeAndLimits) r.RefreshItem(sensor::Named(each, s));
  }
  r.RefreshItem(sensor::Named(sensorPrefix, sensor::kTrimUnits));
  for (std::string_view s : sensor::kTrimPoints) r.RefreshItem(sensor::Named(sensorPrefix, s));
  r.RefreshItem("drift_limit_units");
  r.NewTriggerItems();
  r.TriggerItem(sensor::Named(sensorPrefix, "connection"));
  r.TriggerItem(sensor::Named(sensorPrefix, "type"));
  return r.Done();
}

// A sensor's type and connection are written as one.
WriteAsOneObj ConnectRelation(WriteAsOneObj& Obj, std::string_view sensorPrefix) {
  WriteAsOneRelation w(Obj);
  w.NewItems();
  w.Member(sensor::Named(sensorPrefix, "type"));
  w.Member(sensor::Named(sensorPrefix, "connection"));
  return w.Done();
}

constexpr std::string_view kDynamicVariables = "dynamic_variables";

}  // namespace

RefreshObj RefreshSpecifier_sensor_1_connection_relation(KernelArg Kernel, ModelArg ComponentModel,
                                                         RefreshObj& Obj) {
  return ConnectionRelation(Kernel, ComponentModel, Obj, "sensor1", "sensor_1_");
}

RefreshObj RefreshSpecifier_sensor_2_connection_relation(KernelArg Kernel, ModelArg ComponentModel,
                                                         RefreshObj& Obj) {
  return ConnectionRelation(Kernel, ComponentModel, Obj, "sensor2", "sensor_2_");
}

RefreshObj RefreshSpecifier_process_variable_range_values_relation(KernelArg Kernel,
                                                                   ModelArg ComponentModel,
                                                                   RefreshObj& Obj) {
  RefreshRelation r(Kernel, ComponentModel, Obj);
  r.NewRefreshItems();
  r.RefreshPath(At(kDynamicVariables, 1, "DIGITAL_VALUE"),
                kSite<kDeviceSource, 5059, 27, kMustBeVariables>);
  r.NewTriggerItems();
  r.TriggerPath(At(kDynamicVariables, 1, "UPPER_RANGE_VALUE"),
                kSite<kDeviceSource, 5057, 27, kMustBeVariables>);
  r.TriggerPath(At(kDynamicVariables, 1, "LOWER_RANGE_VALUE"),
                kSite<kDeviceSource, 5058, 27, kMustBeVariables>);
  return r.Done();
}

RefreshObj RefreshSpecifier_units_relation(KernelArg Kernel, ModelArg ComponentModel,
                                           RefreshObj& Obj) {
  RefreshRelation r(Kernel, ComponentModel, Obj);
  r.NewRefreshItems();
  r.RefreshItem("drift_limit_units");
  r.NewTriggerItems();
  r.TriggerItem("sensor1_digital_units");
  return r.Done();
}

WriteAsOneObj WriteAsOneSpecifier_sensor_1_connect(KernelArg, ModelArg, WriteAsOneObj& Obj) {
  return ConnectRelation(Obj, "sensor_1_");
}

WriteAsOneObj WriteAsOneSpecifier_sensor_2_connect(KernelArg, ModelArg, WriteAsOneObj& Obj) {
  return ConnectRelation(Obj, "sensor_2_");
}

}  // namespace items
