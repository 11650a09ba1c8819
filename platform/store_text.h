// The registration store's text, as registration_store.h describes its format: written whole by
// a change, read and checked by every reader, within kRegistrationStoreLimit bytes.
#pragma once
#include <string>
#include <vector>

#include "platform/hresult.h"
#include "platform/registration_store.h"

namespace platform {

// The most a store may hold, as a line says it: "1 MiB, the most a registration store may hold".
std::string LimitInWords();

// The whole text of a store that holds `classes`, in their order, after a comment that says the
// format.
std::string StoreText(const std::vector<ClassRegistration>& classes);

// The store's text from `fd`, open on the store: up to kRegistrationStoreLimit bytes, what the
// file holds counting whatever size it claims. REGDB_E_READREGDB, with why, for more, or a read
// that fails.
HRESULT ReadStoreText(int fd, std::string* text, std::string* why);

// The classes of a store's text, in its order. REGDB_E_READREGDB, with the line and why in
// *why, for a line that is no class entry, or a class id on two lines.
HRESULT ParseStoreText(const std::string& text, std::vector<ClassRegistration>* out,
                       std::string* why);

}  // namespace platform
