/*
 * Splits and joins paths at slashes as plain text, without asking the file system, so links and
 * ".." stay unresolved.
 */
#include "platform/trust/path_text.h"

namespace platform {

bool NamesAFolder(std::string_view path) {
  const std::string_view last = path.substr(path.rfind('/') + 1);  // npos + 1 is 0: all of it
  return last.empty() || last == "." || last == "..";
}

std::string Trimmed(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string InFolder(const std::string& folder, const std::string& name) {
  // An empty folder gives "/name", a path from the root.
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // For "/a" the text before the slash is empty, so "/" is returned instead.
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameIn(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // "dir/" gives an empty name.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace platform
