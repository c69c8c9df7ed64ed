#pragma once
// Where the program keeps its nine state files.

#include <string>

namespace kel {

// The program's own folder, with a trailing '/', when the user may write there and the program is
// not an installed copy; otherwise (a program installed under /usr, say) the user's data folder
// for the application. Needs the application object and its name.
std::string DefaultBaseDir();

} // namespace kel
