#pragma once
// Settings-file entries read and edited over the file's raw bytes as the Windows profile
// functions do it, so that settings files move freely between Windows and here. A UTF-8
// byte-order mark at the start, as text editors write it, is passed over. No Qt.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kel {

// The Windows program reads values into a buffer of this size, so at most 2047 characters come
// back.
inline constexpr std::size_t kProfileBufferSize = 2048;

// The value of `key` in `section` of a file holding `text`, or `def` (less its trailing spaces)
// when the first section of that name has no such key. Section and key match without regard to
// ASCII case, after their surrounding spaces (only) are dropped. A first section whose header
// stands right behind a byte-order mark, where the Windows functions cannot see it, gives way to
// a later section of the same name, which those functions wrote.
std::string ProfileGetString(std::string_view text, std::string_view section, std::string_view key,
                             std::string_view def);

// The same over a file read piece by piece: read(buf, size) gives the bytes it put in buf, 0
// at the end and -1 on a failure (the rest of the file then counts as missing). Holds one line
// at a time; of a line longer than a few megabytes only its start and its last non-blank byte
// are looked at, so names that long never match.
using ReadChunk = std::function<long(char* buf, std::size_t size)>;
std::string ProfileGetString(const ReadChunk& read, std::string_view section, std::string_view key,
                             std::string_view def);

// Writes key=value into section of `text`, in place: an existing key gets the new value where
// it stands, a new key goes right after the section's last key line, a missing section is
// appended at the end. The value is taken verbatim; every other byte of the file is kept. It is
// the plan of PlanProfileWrites for this one write, applied to the text.
void ProfileSetString(std::string& text, std::string_view section, std::string_view key,
                      std::string_view value);

// One ProfileSetString call.
struct ProfileWrite {
    std::string section;
    std::string key;
    std::string value;
};

// A part of the new file: `size` bytes of the old one from `from` on, then `text`.
struct ProfilePiece {
    std::size_t from = 0;
    std::size_t size = 0;
    std::string text;
};

// The file that the writes, one after the other, make of the file read piece by piece (as for
// ProfileGetString): the old file's unchanged byte ranges and the new texts between them, found
// in one pass that holds no more than a piece and a line's start, so that a huge file is never
// held whole. For several writes, nullopt when a name or the value holds a byte that makes or
// unmakes a line (CR, LF, ']' in a section, '=' or a leading ';' or '[' in a key), as a later
// write would find what it made: such writes are made one by one on the whole text. Also
// nullopt when the file cannot be read to its end.
std::optional<std::vector<ProfilePiece>> PlanProfileWrites(const ReadChunk& read,
                                                           const std::vector<ProfileWrite>& writes);

} // namespace kel
