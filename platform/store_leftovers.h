// What writers of a registration store that were killed midway leave beside it, and which of it
// the next change removes.
//
// A writer of the store `x` makes files of drawn names (platform/unique_file.h) beside it,
// each of which serves a fixed name for a moment: its temporary file (x.new- and letters), which
// is renamed over the store x; a new lock or turn file (x.lock- or x.lock.turn- and letters),
// which takes the name x.lock or x.lock.turn in one exchange; and, once exchanged, the old lock or
// turn file under the name drawn, which the writer removes at once. A writer killed in between
// leaves such a file, which no later change would ever use.
//
// A file of such a name is taken for a killed writer's left-over only where all that can be read
// of it says so, and a change removes nothing else (the fewer files a change removes, the fewer a
// user can lose):
// - it is a regular file of the caller's (never a link, a folder or another user's file), with no
//   other name: the name it served (x, x.lock, x.lock.turn) no longer leads to it, nor does any
//   other (its link count is 1);
// - a lock or turn file holds no bytes, whatever its mode (a writer makes each empty and never
//   writes to it, and an old one may have any mode: it was replaced as others could open it). One
//   that holds bytes is some other file under that name (a store given that name by hand), which
//   is left;
// - no one holds a lock or turn file's lock: a process that opened an old lock file while others
//   could may hold it still, and it is left until that process lets go, for the change after
//   that; while it is held, removing it by hand harms nothing, as no writer waits on it.
// A temporary file may hold anything and have any mode: it is the store's next version, written
// with the store's mode.
//
// The name alone tells a drawn file from a user's copy (platform/unique_file.h: a drawn
// part of a form that a date, a word or a name a person types does not have): a user's
// x.new-20261215 or x.new-backup01, of any mode, and an empty x.lock-backup01 are no drawn names,
// nor are the eight letters and digits that earlier versions drew (x.new-k3Xq9ZbT), so that no
// file of such a name is ever removed, whatever it holds.
//
// Every other file beside the store stays as it is, the x.new that earlier versions wrote to
// among them, and the lock file x.lock. The turn file x.lock.turn that a writer killed in its turn
// leaves is no left-over of this kind: the next writer takes it as its own turn file
// (platform/file_lock.h).
#pragma once
#include <string>

namespace platform {

// Removes the left-overs of killed writers of the store `store` (a name) in the folder open at
// `folder` (a descriptor, as openat takes one), as the header says. Called holding the store's
// lock and its turn file's, so that no writer in its turn is making or exchanging such a file
// meanwhile; a file whose lock another holds is left even so.
void RemoveLeftOvers(int folder, const std::string& store);

}  // namespace platform
