#pragma once
// Settings-file entries read and edited over the file's raw bytes as the Windows profile
// functions do it, so that settings files move freely between Windows and here. No Qt.

#include <cstddef>
#include <string>
#include <string_view>

namespace kel {

// The Windows program reads values into a buffer of this size, so at most 2047 characters come
// back.
inline constexpr std::size_t kProfileBufferSize = 2048;

// The value of `key` in `section` of a file holding `text`, or `def` (less its trailing spaces)
// when the first section of that name has no such key. Section and key match without regard to
// ASCII case, after their surrounding spaces (only) are dropped.
std::string ProfileGetString(std::string_view text, std::string_view section, std::string_view key,
                             std::string_view def);

// `text` after writing key=value into section: an existing key gets the new value where it
// stands, a new key goes right after the section's last key line, a missing section is appended
// at the end. The value is taken verbatim; every other byte of the file is kept.
std::string ProfileSetString(std::string_view text, std::string_view section, std::string_view key,
                             std::string_view value);

} // namespace kel
