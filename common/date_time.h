#pragma once
// The date-and-time text of the settings file and the report, in the user's LC_TIME format. No Qt.

#include <ctime>
#include <string>

namespace kel {

// The user's short date, then, unless the time is 00:00:00, a space and the long time
// (hours, minutes, seconds; a time zone in the locale's format is left out).
std::string DateTimeText(const std::tm& local);
std::string NowDateTimeText();

} // namespace kel
