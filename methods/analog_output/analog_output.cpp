/*
 * Carries the steps shared by the methods that drive the analog output: fixing it with command 40,
 * swapping the abort list afterwards and judging a trim command's reply. The steps work on the
 * caller's Run and buffers, and errors that allow no retry end in AbortAfterError.
 */
#include "methods/analog_output/analog_output.h"

namespace analog_output {

void AbortAfterError(Run& run, Buffer& text) {
  run.DelayFor(2, Localized(kAbortingAfterError, text));
  run.ProcessAbort();
}

void FixOutput(Run& run, std::string_view announcement, const MethodPath& output, float value,
               Buffer& status, Buffer& text) {
  run.Acknowledge(Localized(announcement, text));
  run.AssignDouble(output, value);
  run.SendCommandWithStatus(40, status);
  if (const std::uint8_t rc = status.GetByte(0); rc != 0) {
    run.DisplayResponseStatus(40, rc);
    AbortAfterError(run, text);
  }
}

void SwapAbortMethod(Run& run) {
  run.RemoveAbortMethod("return_to_normal");
  run.AddAbortMethod("leave_fixed_current_mode");
}

std::int32_t AfterTrim(Run& run, std::int32_t command, std::int32_t retry, Buffer& status,
                       std::string_view question, const IdsArg& ids, Buffer& prompt,
                       Buffer& options) {
  const std::uint8_t rc = status.GetByte(0);
  if (rc == 3 || rc == 4) {
    run.DisplayResponseStatus(command, rc);
    return 1;
  }
  // Codes 3 and 4 have already returned 1, which makes the trim loop ask for the reading again.
  if (rc != 0) {
    run.DisplayResponseStatus(command, rc);
    AbortAfterError(run, prompt);
    return retry;
  }
  return run.SelectFromList(Localized(question, prompt), ids, Localized(kYesNo, options));
}

}  // namespace analog_output
