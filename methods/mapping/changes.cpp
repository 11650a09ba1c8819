/*
 * Carries out changes to the device as question, loop warning, assignment, command and loop
 * notice. In ChangeSuspension nothing is assigned or sent until the user answers "Yes".
 */
#include "methods/mapping/changes.h"

namespace mapping {

bool Confirmed(Run& run, Int& usrInput, std::string_view question) {
  usrInput = run.SelectFromList(question, NoIds, "Yes;No");
  return usrInput == 0;
}

void BeginChange(Run& run) {
  run.Acknowledge(kLoopWarning);
  run.AddAbortMethod(kLoopNoticeMethod);
}

void EndChange(Run& run) {
  // Taken off first, so that an abort during the acknowledgement below does not run the notice
  // method as well.
  run.RemoveAbortMethod(kLoopNoticeMethod);
  run.Acknowledge(kLoopNotice);
}

void ChooseHotBackupPv(Run& run, Int& usrInput, std::string_view prompt) {
  usrInput = run.SelectFromList(prompt, NoIds, "Average;First Good");
  run.AssignInteger(kPvCode, usrInput == 0 ? kAverage : kFirstGood);
}

void ChangeSuspension(Run& run, Int& usrInput, const SuspensionChange& change) {
  for (std::string_view note : change.notes) run.Acknowledge(note);
  if (!Confirmed(run, usrInput, change.question)) return;
  BeginChange(run);
  run.AssignInteger(kSuspendMode, change.mode);
  run.SendCommand(161);
  run.Acknowledge(change.confirmation);
  EndChange(run);
}

}  // namespace mapping
