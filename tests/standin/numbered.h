// What the stand-in module's `megabytes` writes on standard error: lines that each tell where
// they start (the offset, 15 digits and a line break), so that a test of what ddhost keeps of
// it sees which bytes were kept, not only how many.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

namespace standin {

inline constexpr std::size_t kNumberedLine = 16;

// `lines` such lines, from offset 0.
inline std::string NumberedLines(std::size_t lines) {
  std::string text(lines * kNumberedLine, '\n');
  char line[kNumberedLine + 1];
  for (std::size_t i = 0; i < lines; ++i) {
    std::snprintf(line, sizeof line, "%015zu\n", i * kNumberedLine);
    text.replace(i * kNumberedLine, kNumberedLine, line, kNumberedLine);
  }
  return text;
}

}  // namespace standin
