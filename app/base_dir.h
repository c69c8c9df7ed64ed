#pragma once
// Where the program keeps its nine state files.

#include <QString>

#include <string>

namespace kel {

// The program's own folder, with a trailing '/', when the user may write there and the program is
// not an installed copy; otherwise (a program installed under /usr, say) the user's data folder
// for the application. Needs the application object and its name.
std::string DefaultBaseDir();

// Where the report's save dialog opens the first time: `baseDir`, unless that is the user's
// hidden data folder of an installed copy, where the player would not find the report; then the
// user's documents folder, or the home folder when there is none.
QString ReportStartDir(const std::string& baseDir);

} // namespace kel
