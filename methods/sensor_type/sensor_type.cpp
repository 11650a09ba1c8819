/*
 * Loads device values into the method's locals and derives the constants there; A, B and C must be
 * filled before ComputeConstants, which leaves R0 alone.
 */
#include "methods/sensor_type/sensor_type.h"

#include "methods/sensor_type/cvd.h"

namespace sensor_type {

void ReadInto(Run& run, const MethodPath& path, Single& local) {
  local = run.Round(run.GetFloatValue(path));
}

void ComputeConstants(Run& run, CvdLocals& coeff) {
  const cvd::Constants constants =
      cvd::ToConstants(coeff.A, coeff.B, coeff.C, [&run](Fp value) { return run.Checked(value); });
  coeff.alpha = constants.alpha;
  coeff.delta = constants.delta;
  coeff.beta = constants.beta;
}

}  // namespace sensor_type
