// Paths as text, read as the system and its loader read them.
#pragma once
#include <string>
#include <string_view>

namespace platform {

// Whether a path's last part names a folder: "" (a path ending in "/"), "." or "..".
bool NamesAFolder(std::string_view path);

// The folder `folder` names, as the loader keeps it: without trailing slashes, but for "/".
std::string Trimmed(std::string folder);

// `folder` and `name` joined by one "/".
std::string InFolder(const std::string& folder, const std::string& name);

// The folder of the file that `path` names ("." for a name without a "/"), and its name in it.
std::string FolderOf(const std::string& path);
std::string NameIn(const std::string& path);

}  // namespace platform
