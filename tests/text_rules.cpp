/*
 * Checks multilingual texts by cutting them into chunks at their tags and judging the chunks.
 * Split does the cutting for Faults, Variants and DefaultText; Faults then tests tag order,
 * emptiness and the ".b."/".e." markers, while the other two read their answer straight off the
 * chunks. Collect, behind TextsOf, works apart from these: it walks a JSON dump and gathers the
 * strings to check, each with its path. Nothing is kept between calls.
 */
#include "text_rules.h"

#include <array>
#include <set>

namespace text_rules {
namespace {

// The index here is also the required order of the variants. Faults counts on "|kt|" being index
// 2, and Variants on two letters between the bars.
constexpr std::array<std::string_view, 3> kTags = {"|fr|", "|de|", "|kt|"};

// A text cut at its tags: the default text, then one chunk per variant.
struct Chunk {
  int tag;  // -1 for the default text, else the index into kTags
  std::string_view body;
};

// Splits at every "|"; a "|" that does not open a known tag is reported in `faults`.
std::vector<Chunk> Split(std::string_view text, std::vector<std::string>* faults) {
  std::vector<Chunk> chunks;
  int tag = -1;
  std::size_t start = 0;
  for (std::size_t at = text.find('|'); at != std::string_view::npos; at = text.find('|', start)) {
    int next = -1;
    for (int t = 0; t < static_cast<int>(kTags.size()); ++t)
      if (text.substr(at, kTags[t].size()) == kTags[t]) next = t;
    if (next < 0) {
      if (faults) faults->push_back("a \"|\" outside a tag at byte " + std::to_string(at));
      start = at + 1;
      continue;
    }
    // In "Tag|fr|Référence" the bar at byte 3 opens tag 0, so {-1, "Tag"} is stored and `start`
    // moves to 3 + 4 = 7.
    chunks.push_back({tag, text.substr(start, at - start)});
    tag = next;
    start = at + kTags[next].size();
  }
  chunks.push_back({tag, text.substr(start)});
  return chunks;
}

// Latin-segment markers of one chunk, in order: true for ".b.", false for ".e.".
std::vector<bool> Markers(std::string_view body) {
  std::vector<bool> markers;
  for (std::size_t i = 0; i + 3 <= body.size();) {
    const std::string_view three = body.substr(i, 3);
    if (three == ".b." || three == ".e.") {
      markers.push_back(three == ".b.");
      // Stepping over the whole marker keeps its last dot from starting another one: ".b.e." gives
      // a single marker.
      i += 3;
    } else {
      ++i;
    }
  }
  return markers;
}

std::string Name(int tag) {
  return tag < 0 ? "default text" : std::string(kTags[tag]);
}

}  // namespace

std::vector<std::string> Faults(std::string_view text) {
  std::vector<std::string> faults;
  if (text.empty()) return faults;
  const std::vector<Chunk> chunks = Split(text, &faults);
  int last = -1;
  for (const Chunk& p : chunks) {
    // With "|de|" before "|fr|" the second tag is 0 and `last` is 1, so it is reported; a repeated
    // tag equals `last`.
    if (p.tag >= 0 && p.tag <= last) faults.push_back(Name(p.tag) + " out of order or repeated");
    if (p.tag >= 0) last = p.tag;
    if (p.body.empty() && (p.tag >= 0 || chunks.size() > 1))
      faults.push_back(Name(p.tag) + " is empty");
    const std::vector<bool> markers = Markers(p.body);
    if (p.tag != 2) {
      if (!markers.empty()) faults.push_back("\".b.\"/\".e.\" in the " + Name(p.tag));
      continue;
    }
    bool open = false;
    for (bool opens : markers) {
      // A marker must flip `open`. A first ".e." matches the initial false and is unopened; a
      // second ".b." in a row matches true and is nested.
      if (opens == open) faults.push_back(opens ? "\".b.\" inside a segment" : "\".e.\" unopened");
      open = opens;
    }
    if (open) faults.push_back("\".b.\" never closed");
  }
  return faults;
}

std::vector<std::string> Variants(std::string_view text) {
  std::vector<std::string> tags;
  for (const Chunk& p : Split(text, nullptr))
    if (p.tag >= 0) tags.emplace_back(kTags[p.tag].substr(1, 2));
  return tags;
}

std::string_view DefaultText(std::string_view text) {
  // Split stores a final chunk even for an empty text, so front() exists. The view points into the
  // caller's text and must not outlive it.
  return Split(text, nullptr).front().body;
}

namespace {

void Collect(const nlohmann::json& node, const std::string& where, std::vector<PlacedText>& out) {
  static const std::set<std::string> kTextKeys = {"Label", "Help", "Description", "ConstantUnit"};
  if (node.is_object()) {
    for (const auto& [key, value] : node.items()) {
      const std::string path = where + "/" + key;
      if (kTextKeys.count(key) && value.is_string())
        out.push_back({path, value.get<std::string>()});
      else
        Collect(value, path, out);
    }
  } else if (node.is_array()) {
    for (std::size_t i = 0; i < node.size(); ++i)
      Collect(node[i], where + "/" + std::to_string(i), out);
  }
}

}  // namespace

std::vector<PlacedText> TextsOf(const nlohmann::json& dump) {
  std::vector<PlacedText> out;
  Collect(dump, "", out);
  return out;
}

}  // namespace text_rules
