// What every ddhost command shares: the component module, fresh reference hosts over it, and
// the --set values.
#pragma once
#include <CLI/CLI.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "refhost/refhost.h"
#include "tools/errors.h"

namespace ddhost {

using platform::ComPtr;

class ToolContext {
 public:
  // The module path (--module); the one built beside ddhost unless given.
  std::string module = refhost::Component::DefaultPath();

  // The loaded component (loaded on first use). ModuleNotLoaded when it cannot be loaded.
  const refhost::Component& Component();
  // A new host over a new DDDataModel of the component, with the catalogue built and the
  // values of `sets` ("NAME=VALUE") applied. UsageError for a bad --set (see ParseSet).
  std::unique_ptr<refhost::Host> NewHost(const std::vector<std::string>& sets);

 private:
  std::unique_ptr<refhost::Component> component_;
};

// The component module at `path`. ModuleNotLoaded when it cannot be loaded; where `path` is a
// name without a "/" and nothing of that name is in the current folder, the line adds that
// such a name is looked for there only, and how to name the module instead.
std::unique_ptr<refhost::Component> LoadComponent(const std::string& path);
// The ModuleNotLoaded that LoadComponent throws for the module at `path`, whose `line` says
// that it cannot be loaded and why (refhost::CannotLoadModule): with the words for a name
// without a "/" where they apply.
ModuleNotLoaded NotLoaded(const std::string& line, const std::string& path);
// Where `path` is relative and the current folder, in which the system reads it, cannot be read
// (it was removed, say): the words that say so, for a line about the file at `path`, and the
// way on (`full`: "the module's full path"); "" otherwise.
std::string CurrentFolderGone(const std::string& path, const std::string& full);
// The forms of a value, as the help of --set and of invoke's arguments names them.
inline constexpr std::string_view kValueForms =
    "an integer, a number, true/false, \"text\" or TYPE:value (I2:5, R4:3.5 ...)";

// One --set NAME=VALUE: the name of one of the host's variables and the value read as
// ParseValue reads it. A UsageError naming the --set when it is not of that form, the value
// cannot be read or the host has no variable of that name. A value that is none of the forms
// is refused with the number forms where the variable holds a number (the host computes its
// type to know), else with the quoting that a text needs.
std::pair<std::string, refhost::Variant> ParseSet(refhost::Host& host, const std::string& set);
// Adds the --set option (NAME=VALUE, one setting each, repeated for more) to a command; `when`
// says when the value is set ("before evaluation").
void AddSetOption(CLI::App& command, std::vector<std::string>& sets, const std::string& when);
// A UsageError "no item named ..." unless the host has registered an item of that name, of the
// kind given (a ReferenceKind number: "no method named ..."). See NoItemNamed.
void RequireItem(const refhost::Host& host, const std::string& name, std::int32_t kind = -1);
// "no item named "tagg"; did you mean "tag"?": the words for a name that names no item of the
// kind (every kind when negative; 0 "variable", 4 "method"), with the near names of that kind
// or, when none is near, the command that lists them.
std::string NoItemNamed(const refhost::Host& host, const std::string& name, std::int32_t kind);
}  // namespace ddhost
