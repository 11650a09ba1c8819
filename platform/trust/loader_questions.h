// The questions that the platform puts to the loader about the objects it holds, a no-load open
// each (HoldLoaded), under one bound for the whole load of a module. Each may cost the loader a
// comparison of the name with every name of every object it holds, a search along its folders
// and a read of its cache where none goes by it, and, for an object that it loaded as another's
// dependency, the work out of that object's whole dependency list (up to every name that any
// object needs, looked up among all of them: `needs` times its objects). Where it holds no object
// by the name, the loader opens every file it finds along its folders for it: the platform asks
// only where each of those was checked (tree_search.h).
#pragma once
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/trust/loader.h"
#include "platform/trust/loader_list.h"

namespace platform {

class LoaderQuestions {
 public:
  // For the platform's namespace as `list` shows it.
  explicit LoaderQuestions(const LoaderList& list);
  // The paths that the loader lists objects by that go by `name` for sure: the name they give
  // themselves or their path. A question for such a path, where it is a file checked, makes the
  // loader open nothing more, and the object it answers with goes by `name`.
  std::vector<std::string> GoingBy(const std::string& name) const;
  bool Lists(const std::string& name) const { return going_by_.contains(name); }
  // The object that the loader holds for `name` in the platform's namespace, with a reference of
  // the platform's on it; null where it holds none, or where the bound is spent (Spent()).
  HeldReference Ask(const std::string& name);
  bool Spent() const { return spent_; }

 private:
  // The paths of the objects that go by each name for sure.
  std::unordered_multimap<std::string, std::string> going_by_;
  unsigned long long left_, each_;
  bool spent_ = false;
};

}  // namespace platform
