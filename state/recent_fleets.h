#pragma once
// The fleet files opened or saved last, newest first, kept in the settings file in a section of
// their own that the Windows program never reads. No Qt.

#include <string>
#include <vector>

namespace kel {

inline constexpr int kRecentFleets = 5;

// The list as stored; missing entries are left out.
std::vector<std::string> ReadRecentFleets(const std::string& baseDir);

// Puts `path` at the top (once), drops the oldest beyond kRecentFleets and stores the list.
// A path that a settings value cannot hold (a line break, surrounding spaces) is not kept.
// Throws "Unable to write to <settings file>".
std::vector<std::string> AddRecentFleet(const std::string& baseDir, const std::string& path);

} // namespace kel
