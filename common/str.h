#pragma once
// Space trims shared by every part of the program (code 32 only; tabs and other blanks stay). No
// Qt.

#include <string>
#include <string_view>

namespace kel {

void TrimRightSp(std::string& s);
void TrimLeftSp(std::string& s);
// Trims the end first, then the start.
void TrimSp(std::string& s);
void AssignTrimmed(std::string_view src, std::string& dest);

} // namespace kel
