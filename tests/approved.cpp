/*
 * Walks an approved JSON document and a new one side by side, collects a path and two shortened
 * values for each difference, and turns those into text. Compare starts the recursion at the root
 * with an empty path; Describe then needs the new document again, because the call name of a
 * transcript step is looked up there by index. Reading the list and writing the folder placeholder
 * prepare the inputs of such a comparison.
 */
#include "approved.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

namespace ddtest {

using nlohmann::json;

namespace {

constexpr std::size_t kShownValueLength = 160;

// `text` cut to kShownValueLength characters from `from` on, saying what was left out.
std::string Cut(const std::string& text, std::size_t from) {
  if (text.size() <= kShownValueLength) return text;
  // Pulls `from` back so that a full 120 characters follow it: a text of 604 starts at 484 at the
  // latest. The 40 held back from the limit leave room for the ellipses and the length.
  from = std::min(from, text.size() - std::min(text.size(), kShownValueLength - 40));
  std::string shown = from > 0 ? "..." : "";
  shown += text.substr(from, kShownValueLength - 40);
  if (from + kShownValueLength - 40 < text.size()) shown += "...";
  return shown + " (" + std::to_string(text.size()) + " characters)";
}

std::string Shown(const json& value) {
  return Cut(value.dump(), 0);
}

// Two long values are shown around their first difference, so the difference is in sight.
std::pair<std::string, std::string> ShownPair(const json& approved, const json& now) {
  const std::string a = approved.dump(), b = now.dump();
  std::size_t first = 0;
  while (first < a.size() && first < b.size() && a[first] == b[first]) ++first;
  // Start a little before the difference, on a UTF-8 character boundary.
  std::size_t from = first > 40 ? first - 40 : 0;
  while (from > 0 && (static_cast<unsigned char>(a[from]) & 0xC0) == 0x80) --from;
  // Both texts are cut at the same offset. The bytes before the first difference are equal, so a
  // boundary found in `a` holds for `b` too.
  return {Cut(a, from), Cut(b, from)};
}

// The pointer to `key` below `path` (with "~" and "/" escaped as JSON pointers escape them).
std::string Child(const std::string& path, const std::string& key) {
  std::string out = path + "/";
  // A key "a/b~c" becomes "a~1b~0c". Unescaped, its slash would read as one more path segment,
  // since Place splits on slashes.
  for (char c : key) {
    if (c == '~')
      out += "~0";
    else if (c == '/')
      out += "~1";
    else
      out += c;
  }
  return out;
}

void CompareAt(const json& approved, const json& now, const std::string& path,
               std::vector<Difference>& out) {
  const bool objects = approved.is_object() && now.is_object();
  const bool arrays = approved.is_array() && now.is_array();
  // Leaves and values of different kinds end the recursion here, so an object that became an array
  // is one difference, not one per member. Numbers compare by value: 1 and 1.0 are equal.
  if (!objects && !arrays) {
    if (approved != now) {
      auto [a, b] = ShownPair(approved, now);
      out.push_back({path, a, b});
    }
    return;
  }
  if (arrays) {
    // Elements pair up by position: [1,2,3] against [2,3] gives three differences, two changed and
    // one absent.
    const std::size_t common = std::min(approved.size(), now.size());
    for (std::size_t i = 0; i < common; ++i)
      CompareAt(approved[i], now[i], path + "/" + std::to_string(i), out);
    for (std::size_t i = common; i < approved.size(); ++i)
      out.push_back({path + "/" + std::to_string(i), Shown(approved[i]), "(absent)"});
    for (std::size_t i = common; i < now.size(); ++i)
      out.push_back({path + "/" + std::to_string(i), "(absent)", Shown(now[i])});
    return;
  }
  for (const auto& [key, value] : approved.items()) {
    if (now.contains(key))
      CompareAt(value, now.at(key), Child(path, key), out);
    else
      out.push_back({Child(path, key), Shown(value), "(absent)"});
  }
  for (const auto& [key, value] : now.items())
    if (!approved.contains(key)) out.push_back({Child(path, key), "(absent)", Shown(value)});
}

// "item sensor_1_type /Type/TypeCode" for a dump, "step 12 (Acknowledge) /args/0" for a
// transcript, the pointer itself elsewhere.
std::string Place(const std::string& path, const json& now) {
  auto segments = [&](std::size_t from) {
    std::size_t slash = path.find('/', from);
    return std::make_pair(
        path.substr(from, slash == std::string::npos ? std::string::npos : slash - from),
        slash == std::string::npos ? std::string() : path.substr(slash));
  };
  if (path.rfind("/items/", 0) == 0) {
    // 7 is the length of "/items/", as of "/steps/" below. "/items/root_menu/Items/0" splits into
    // "root_menu" and "/Items/0".
    auto [item, rest] = segments(7);
    return "item " + item + " " + (rest.empty() ? "/" : rest);
  }
  if (path.rfind("/steps/", 0) == 0) {
    auto [index, rest] = segments(7);
    std::string call;
    const json* steps = now.contains("steps") ? &now["steps"] : nullptr;
    std::size_t i = std::stoul(index);
    // A step that exists only in the approved document lies past the end of the steps in `now`, so
    // it is shown without a call name.
    if (steps && i < steps->size() && (*steps)[i].contains("call"))
      call = " (" + (*steps)[i]["call"].get<std::string>() + ")";
    return "step " + index + call + " " + (rest.empty() ? "/" : rest);
  }
  if (path.rfind("/log/", 0) == 0) return "host call " + path.substr(5);
  return path;
}

}  // namespace

std::string ApprovedFolder() {
  return std::string(DD_SOURCE_DIR) + "/tests/approved";
}

std::string WithModuleFolderPlaceholder(std::string output) {
  const std::string placeholder = "<module folder>";
  std::error_code error;
  for (const std::string& folder :
       {std::filesystem::canonical(DD_BIN_DIR, error).string(), std::string(DD_BIN_DIR)}) {
    // `canonical` gives an empty path on failure. An empty search string would match at every
    // position, and the loop below would never end.
    if (folder.empty()) continue;
    for (std::size_t at = output.find(folder); at != std::string::npos;
         at = output.find(folder, at + placeholder.size()))
      output.replace(at, folder.size(), placeholder);
  }
  return output;
}

std::vector<ApprovedOutput> ReadApprovedList() {
  std::ifstream in(ApprovedFolder() + "/list.txt");
  std::vector<ApprovedOutput> list;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    ApprovedOutput entry;
    fields >> entry.name;
    // The arguments are the rest of the line, inner spaces included; a line with only a name
    // leaves them empty.
    std::getline(fields >> std::ws, entry.args);
    list.push_back(entry);
  }
  return list;
}

std::vector<Difference> Compare(const json& approved, const json& now) {
  std::vector<Difference> out;
  CompareAt(approved, now, "", out);
  return out;
}

std::string Describe(const std::vector<Difference>& differences, const json& now,
                     std::size_t limit) {
  std::string text;
  for (std::size_t i = 0; i < differences.size() && i < limit; ++i) {
    const Difference& d = differences[i];
    text += Place(d.path, now) + ": approved " + d.approved + ", now " + d.now + "\n";
  }
  if (differences.size() > limit)
    text += "... and " + std::to_string(differences.size() - limit) + " more differences\n";
  return text;
}

}  // namespace ddtest
