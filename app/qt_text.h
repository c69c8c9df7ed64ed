#pragma once
// The one crossing between the Windows-1251 bytes of cells and files and Qt's Unicode texts, and
// between the user's locale and the number separators the paste reads.

#include "table/clipboard.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kel {

QString ToQString(std::string_view cp1251);
// What the grid paints and sizes: the first kShownChars characters, and "…" when there are
// more. A cell can hold megabytes, which no one reads on screen and which would be laid out
// whole on every paint.
inline constexpr std::size_t kShownChars = 300;
QString ToShownQString(std::string_view cp1251);
// nullopt when the text holds a character that Windows-1251 cannot hold.
std::optional<std::string> ToCp1251(const QString& text);

// The decimal and group separators of the user's locale (QLocale's default, the system's).
NumberSeparators SystemNumberSeparators();

} // namespace kel
