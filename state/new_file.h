#pragma once
// A file created new under a name nobody can guess, for staged files, journals and locks. No Qt.

#include "state/file_checks.h"

#include <sys/types.h>

#include <string>
#include <string_view>

namespace kel {

// The random part of such names: six letters or digits.
inline constexpr std::size_t kRandomPartSize = 6;
bool IsRandomPart(std::string_view s);

// Creates prefix + random part + suffix in the open folder (O_EXCL: nothing planted there is
// opened instead), open for writing with the given mode; name gets the name made. An invalid
// descriptor, with errno set, when the folder refuses. A name is only made while prefix +
// random part + freeSuffix (when given) is free too.
UniqueFd CreateNewFile(int dirFd, std::string_view prefix, std::string_view suffix, mode_t mode,
                       std::string& name, std::string_view freeSuffix = {});

} // namespace kel
