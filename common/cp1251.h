#pragma once
// Conversion between the Windows-1251 bytes that cells and state files hold and UTF-8. No Qt.
// Byte 0x98, the one byte without a character in Windows-1251, stands for U+0098 both ways (as
// Windows maps it), so that it survives a trip through Unicode.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kel {

std::string Cp1251ToUtf8(std::string_view cp1251);
// The same, appended to `out`.
void AppendCp1251AsUtf8(std::string_view cp1251, std::string& out);

// nullopt when the text holds a character that Windows-1251 cannot hold (or is not valid UTF-8).
std::optional<std::string> Utf8ToCp1251(std::string_view utf8);

struct Cp1251Text {
    std::string bytes;
    std::size_t replaced = 0; // characters that became '?'
};

// Every character that Windows-1251 cannot hold, and every byte that is not UTF-8, becomes '?',
// the way Windows converts text to its 8-bit code page.
Cp1251Text Utf8ToCp1251Replacing(std::string_view utf8);
// The same, appended to `out`; gives the number of characters that became '?'.
std::size_t AppendUtf8AsCp1251(std::string_view utf8, std::string& out);

} // namespace kel
