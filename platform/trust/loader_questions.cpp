#include "platform/trust/loader_questions.h"

#include <algorithm>

namespace platform {
namespace {

// The most work that the questions of one load may cost the loader, in comparisons of a name
// with another: some hundred million a second, so this many about a second.
constexpr unsigned long long kMostLoaderWork = 1ULL << 27;

}  // namespace

LoaderQuestions::LoaderQuestions(const LoaderList& list) : left_(kMostLoaderWork) {
  const unsigned long long held = std::max<std::size_t>(list.objects.size(), 1);
  each_ = held * 4 + (1ULL << 16) + held * list.needs;
  for (const LoadedObject& object : list.objects) {
    if (object.auditor) continue;
    going_by_.emplace(object.name, object.name);
    if (!object.soname.empty() && object.soname != object.name)
      going_by_.emplace(object.soname, object.name);
  }
}

std::vector<std::string> LoaderQuestions::GoingBy(const std::string& name) const {
  std::vector<std::string> paths;
  const auto [from, to] = going_by_.equal_range(name);
  for (auto at = from; at != to; ++at) paths.push_back(at->second);
  return paths;
}

HeldReference LoaderQuestions::Ask(const std::string& name) {
  if (spent_ || left_ < each_) {
    spent_ = true;
    return nullptr;
  }
  left_ -= each_;
  return HoldLoaded(name);
}

}  // namespace platform
