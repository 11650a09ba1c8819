#include "methods/analog_output/analog_output.h"

namespace analog_output {

void AbortAfterError(Run& run, Buffer& text) {
  run.DelayFor(2, Localized(kAbortingAfterError, text));
  run.ProcessAbort();
}

void FixOutput(Run& run, const MethodPath& output, float value, Buffer& status, Buffer& text) {
  run.AssignDouble(output, value);
  run.SendCommandWithStatus(40, status);
  if (const std::uint8_t rc = status.GetByte(0); rc != 0) {
    run.DisplayResponseStatus(40, rc);
    AbortAfterError(run, text);
  }
}

}  // namespace analog_output
