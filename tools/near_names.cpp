#include "tools/near_names.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "tools/errors.h"

namespace ddhost {

namespace {

// The greatest distance a near name may have.
constexpr std::size_t kNear = 3;
// The most names a message offers.
constexpr std::size_t kOffered = 3;

}  // namespace

std::size_t EditDistance(std::string_view a, std::string_view b) {
  // Three rows of the distance table: row[j] is the distance of a's first i characters to b's
  // first j, above the one of i - 1 characters and two_up the one of i - 2 (for a swap).
  std::vector<std::size_t> two_up(b.size() + 1), above(b.size() + 1), row(b.size() + 1);
  std::iota(row.begin(), row.end(), std::size_t{0});
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::swap(two_up, above);
    std::swap(above, row);
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t replaced = above[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      row[j] = std::min({replaced, above[j] + 1, row[j - 1] + 1});
      // Two neighbouring characters written the other way round ("shwo" for "show"): one edit.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        row[j] = std::min(row[j], two_up[j - 2] + 1);
    }
  }
  return row[b.size()];
}

std::vector<std::string> NearNames(std::string_view name, const std::vector<std::string>& known) {
  // A third of the name's length at most, so that a short name is not near everything.
  const std::size_t most = std::min(kNear, name.size() / 3);
  std::vector<std::pair<std::size_t, const std::string*>> near;  // distance, name
  for (const std::string& candidate : known) {
    // A name far longer or shorter than `name` is never near: no table for it.
    const std::size_t apart = candidate.size() > name.size() ? candidate.size() - name.size()
                                                             : name.size() - candidate.size();
    if (apart > most) continue;
    const std::size_t distance = EditDistance(name, candidate);
    const bool offered = std::any_of(near.begin(), near.end(),
                                     [&](const auto& n) { return *n.second == candidate; });
    if (distance <= most && !offered) near.emplace_back(distance, &candidate);
  }
  std::stable_sort(near.begin(), near.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<std::string> names;
  for (std::size_t i = 0; i < near.size() && i < kOffered; ++i) names.push_back(*near[i].second);
  return names;
}

std::string NearNamesOr(std::string_view name, const std::vector<std::string>& known,
                        const std::string& otherwise) {
  std::vector<std::string> near = NearNames(name, known);
  if (near.empty()) return "; " + otherwise;
  for (std::string& offered : near) offered = Quoted(offered);
  return "; did you mean " + Joined(near, ", ", " or ") + "?";
}

}  // namespace ddhost
