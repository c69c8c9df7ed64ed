#pragma once
// The names of the nine saved files in the program's folder. No Qt.

#include <string>
#include <string_view>

namespace kel {

// The settings file in the program's folder.
inline constexpr const char* kSettingsFileName = "wKelmarund.ini";
inline constexpr int kColumnFiles = 8;

// "~0.col" ... "~7.col".
inline std::string ColumnFileName(int col) {
    return "~" + std::to_string(col) + ".col";
}

// One of the nine names, as a bare name.
inline bool IsSavedFileName(std::string_view name) {
    return name == kSettingsFileName ||
           (name.size() == 6 && name.starts_with('~') && name[1] >= '0' && name[1] <= '7' &&
            name.ends_with(".col"));
}

} // namespace kel
