// The names of the files that a registration store keeps beside it, which no store may take.
//
// Beside the store `x` lie, while changes run or after one was killed midway: its lock file
// (x.lock, made by the first change and kept), the turn file of a change in its turn
// (x.lock.turn), a new lock or turn file that is to replace one that others may open, or the old
// one that it replaced (x.lock- and x.lock.turn-, each with a part drawn at random, of the form
// platform/unique_file.h gives it), and the temporary file that a change writes and renames
// over the store (x.new- and such a part; earlier versions wrote x.new). A name of the older drawn
// form (x.new- and eight letters and digits, as earlier versions drew) is none of them: no change
// makes, replaces or removes a file of such a name, and a store may have it. A change of x makes,
// replaces or removes files of these names, each as the headers of platform/registration_store.h
// and platform/store_leftovers.h say: a store of such a name would be lost to the next change of
// the store beside it, or would keep that store's changes out. So a store path whose file bears
// one of these names is refused, by every reader and writer alike, with the name to use instead.
#pragma once
#include <string>
#include <string_view>

namespace platform {

// Which of the files of another store a name is: that store's name (beside the file), what the
// file is to it, and the part of the name that the store's own name is followed by.
struct OwnFile {
  std::string store;   // "registrations"
  std::string what;    // "its lock file", "one of its temporary files"
  std::string suffix;  // ".lock", ".new-" and the drawn part
};

// Whether `name` (a file's name in its folder) is that of a file of another store beside it, as
// the header says; then *own says whose and which. A name that is no more than a suffix
// (".lock") is no store's.
bool IsStoresOwnFile(std::string_view name, OwnFile* own);

// The name to give a file that bears the name of a store's own file instead: the same name
// with the dots of its suffix written as dashes ("registrations-lock" for "registrations.lock"),
// which is no store's own.
std::string NameOfItsOwn(const OwnFile& own);

}  // namespace platform
