// METHOD_change_sensor_type_conn is one body told in phases: the entry sequence, configuration
// passes (type and connection entry or the not-used branch, the special-sensor check with the
// coefficient dialogue and send, the configuration write) and the closing sequence. The phases
// share the method's fourteen locals, declared here once in the order of its locals table.
#pragma once
#include <string_view>

#include "methods/sensor_type/sensor_type.h"

namespace sensor_type {

struct ChangeLocals {
  Locals table;
  Buffer status{table, "status", 3};
  Ids v_id{table, "v_id", 2};
  Int which_sensor{table, "which_sensor"};    // 0 sensor 1, 1 sensor 2
  Int which_dev_var{table, "which_dev_var"};  // the chosen sensor's device-variable code
  Int sensor_choice{table, "sensor_choice"};
  Int orig_snsr{table, "orig_snsr"};          // the chosen sensor's type before this pass's entry
  Int calvandu_type{table, "calvandu_type"};  // 0 alpha, beta, delta; 1 A, B, C
  CvdLocals coeff{table};
};

// A refusal: the message acknowledged, then ProcessAbort, whose abort check ends the run (an
// abort method goes on).
void Refuse(Run& run, std::string_view message);

// The start of a configuration pass: command 140, the new type and then the connection, or the
// not-used branch for a sensor set to not used.
void TypeAndConnectionEntry(Run& run, ChangeLocals& l);

// For a sensor whose type is now 8: the coefficient form, command 174, the entry in that form
// and the coefficient send.
void SpecialSensorCheck(Run& run, ChangeLocals& l);

}  // namespace sensor_type
