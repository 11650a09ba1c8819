// Items of this subsystem whose routines are not written yet.
#include "frame/scaffold.h"

namespace items {

// Each name is a bare token, spelled like the item argument of CODE_TABLE_ROUTINE, which pastes it
// into the name of the routine: write_protect_code there gives VarAttrs_write_protect_code.
PENDING_VARIABLE(unique_device_type_code)
PENDING_VARIABLE(korvanth_model_code)
PENDING_VARIABLE(korvanth_analytical_model_code)
PENDING_VARIABLE(zelvik_model_code)
PENDING_VARIABLE(tarnelflux_model_code)
PENDING_VARIABLE(units_code)
PENDING_VARIABLE(transfer_function_code)
PENDING_VARIABLE(material_code)
PENDING_VARIABLE(alarm_selection_code)
PENDING_VARIABLE(write_protect_code)
PENDING_VARIABLE(company_identification_code)
PENDING_VARIABLE(burst_mode_control_code)
PENDING_VARIABLE(physical_signaling_codes)
PENDING_VARIABLE(flag_assignment)
PENDING_VARIABLE(operating_mode_code)
PENDING_VARIABLE(analog_output_numbers_code)

}  // namespace items
