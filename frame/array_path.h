// Array paths: a reference to a member of an element of an item array, written
// array[index].MEMBER, where the index is a constant or the current value of an index variable.
// A path is resolved through the kernel every time it is used; nothing is kept between uses.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "frame/diagnostics.h"
#include "frame/routines.h"

namespace frame {

struct ArrayPath {
  std::string_view array;
  std::int16_t index = 0;            // the constant index, when there is no index variable
  std::string_view indexVariable{};  // the variable whose current value is the index
  std::string_view member;
};

// array[index].member with a constant index, handed to the kernel as a 16-bit integer.
constexpr ArrayPath At(std::string_view array, std::int16_t index, std::string_view member) {
  return {array, index, {}, member};
}
// array[indexVariable].member: the index is the variable's value exactly as the host holds it.
constexpr ArrayPath At(std::string_view array, std::string_view indexVariable,
                       std::string_view member) {
  return {array, 0, indexVariable, member};
}

// The element of an item array that the kernel finds for an index: the array resolved by name
// and its generic view; the index (the constant, or the index variable's current value); the
// array view, handed to the kernel as it comes, and the element of that index. Returns the
// element's item, or empty when the kernel has no element of that index.
platform::ComPtr<host::IHartItem> ResolveElement(const items::KernelArg& Kernel,
                                                 std::string_view array, std::int16_t index,
                                                 std::string_view indexVariable);

// Resolves a path up to the member's item: a new reference to the array resolved by the kernel
// and its generic view; the index; the array view and the element of that index; the element's
// collection view and the member of that name. An element that is missing is reported with
// `nothing` and the member lookup skipped; a member that is missing (also after a missing
// element) is reported with `nothing` again. Returns the member's item, or empty.
// The array, its generic view and the index variable are called on as the kernel returns them:
// one that is empty ends the request with E_POINTER. The array view and the element's
// collection view are handed to the kernel as they come, and the kernel answers an empty one.
platform::ComPtr<host::IHartItem> ResolvePathMember(const items::KernelArg& Kernel,
                                                    const items::ModelArg& ComponentModel,
                                                    const ArrayPath& path,
                                                    std::string_view nothing);

// Resolves a path up to the member's own reference and tests its kind: for each accepted kind in
// turn the reference's kind is read anew and compared, every comparison made. The member's
// reference when its kind is one of them; otherwise empty, after the site's report (nothing, or
// the wrong-kind message).
platform::ComPtr<host::IHartItemRef> ResolvePathReference(
    const items::KernelArg& Kernel, const items::ModelArg& ComponentModel, const ArrayPath& path,
    const ReferenceSite& site, std::span<const host::ReferenceKind> accepted);

// A path that must name a variable (command data items).
platform::ComPtr<host::IHartItemRef> ResolveVariablePath(const items::KernelArg& Kernel,
                                                         const items::ModelArg& ComponentModel,
                                                         const ArrayPath& path,
                                                         const ReferenceSite& site);

// A path that must name what a menu can show: a variable, a menu, an edit display or a method.
platform::ComPtr<host::IHartItemRef> ResolveMenuItemPath(const items::KernelArg& Kernel,
                                                         const items::ModelArg& ComponentModel,
                                                         const ArrayPath& path,
                                                         const ReferenceSite& site);

}  // namespace frame
