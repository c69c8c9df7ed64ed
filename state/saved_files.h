#pragma once
// The names of the nine saved files in the program's folder. No Qt.

#include <string>
#include <string_view>

namespace kel {

// The settings file in the program's folder.
inline constexpr const char* kSettingsFileName = "wKelmarund.ini";
inline constexpr int kColumnFiles = 8;

// "~0.col" ... "~7.col". Built from the left: GCC 12 warns falsely (-Wrestrict) on a text put
// in front of a temporary string.
inline std::string ColumnFileName(int col) {
    std::string name = "~";
    name += std::to_string(col);
    name += ".col";
    return name;
}

// One of the nine names, as a bare name.
inline bool IsSavedFileName(std::string_view name) {
    return name == kSettingsFileName ||
           (name.size() == 6 && name.starts_with('~') && name[1] >= '0' && name[1] <= '7' &&
            name.ends_with(".col"));
}

} // namespace kel
