#pragma once
// Conversion between the Windows-1251 bytes that cells and state files hold and UTF-8. No Qt.

#include <optional>
#include <string>
#include <string_view>

namespace kel {

std::string Cp1251ToUtf8(std::string_view cp1251);
// nullopt when the text holds a character that Windows-1251 cannot hold (or is not valid UTF-8).
std::optional<std::string> Utf8ToCp1251(std::string_view utf8);

} // namespace kel
