#include "platform/trust/loader_questions.h"

#include <algorithm>
#include <utility>

namespace platform {
namespace {

// The most work that the questions of one load may cost the loader, in comparisons of a name
// with another: some hundred million a second, so this many about a second.
constexpr unsigned long long kMostLoaderWork = 1ULL << 27;

}  // namespace

LoaderQuestions::LoaderQuestions(LoaderList list) : list_(std::move(list)), left_(kMostLoaderWork) {
  const unsigned long long held = std::max<std::size_t>(list_.objects.size(), 1);
  each_ = held * 4 + (1ULL << 16) + held * list_.needs;
}

std::vector<std::string> LoaderQuestions::GoingBy(const std::string& name) const {
  std::vector<std::string> paths;
  for (const LoadedObject& object : list_.objects)
    if (!object.auditor && (object.soname == name || object.name == name))
      paths.push_back(object.name);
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
