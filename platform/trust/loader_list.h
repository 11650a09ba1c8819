// The objects that the system loader holds and that can bind a module the platform loads, as the
// loader lists them: those of the platform's namespace (dl_iterate_phdr lists its caller's), in
// which the loader binds the module, and those of the namespaces of the auditors it runs
// (LD_AUDIT, the program's DT_AUDIT and DT_DEPAUDIT), which it asks about every symbol it binds
// and lets put code of their own in its place. The loader lists each namespace on its debugger's
// record (r_debug, one after another); an auditor's namespace is one that holds an object that
// gives `la_version`, which the loader calls in every auditor before anything else.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/mapped_file.h"

namespace platform {

struct LoadedObject {
  std::string name;          // the name the loader knows it by (the path it opened it at)
  std::string soname = {};   // the name it gives itself (DT_SONAME), in the platform's namespace
  std::uintptr_t start = 0;  // an address mapped from its file (0 where it has none)
  // Which object it is while the loader holds it: its load bias and its dynamic section, which no
  // two objects held at once share.
  std::uintptr_t bias = 0;
  const void* dynamic = nullptr;
  bool program = false;  // the main program, which the loader lists by no name
  bool auditor = false;  // an object of an auditor's namespace
  bool operator==(const LoadedObject&) const = default;
};

// The loader's list as read at one moment: its objects, in its order, and how many names those of
// the platform's namespace need in all (their DT_NEEDED entries, read within their images).
struct LoaderList {
  std::vector<LoadedObject> objects;
  std::size_t needs = 0;
  // The auditors' namespaces were left out: where a namespace is an auditor's could not be told
  // within `readable` (none given, or an object added since those mappings were read), or no
  // record was found.
  bool unsure = false;
};

// Reads the loader's list now: the platform's namespace, and, with `auditors`, the auditors'
// namespaces after it, whose tables are read within `readable` (the mappings as read just before;
// where none are given and the loader lists another namespace, the list is `unsure`).
LoaderList ReadLoaderList(bool auditors = false, const ProcessMappings* readable = nullptr);

}  // namespace platform
