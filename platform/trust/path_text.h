// Paths as text, read as the system and its loader read them: a path's folder and last part, a
// name joined to a folder, a folder without its trailing slashes.
#pragma once
#include <string>
#include <string_view>

namespace platform {

// Whether a path's last part names a folder, as the system reads it: "" (a path ending in "/"),
// "." or "..".
bool NamesAFolder(std::string_view path);

// The folder `folder` names, as the loader keeps it: without trailing slashes, but for "/".
std::string Trimmed(std::string folder);

// `folder` and `name` joined by one "/".
std::string InFolder(const std::string& folder, const std::string& name);

// The folder of the file that `path` names, as the loader reads it ("/" for a file in the root
// folder, "." for a name without a "/"), and the file's name in it.
std::string FolderOf(const std::string& path);
std::string NameIn(const std::string& path);

}  // namespace platform
