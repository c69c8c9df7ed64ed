#pragma once
// The one exception type of the program: it carries the message the user reads (UTF-8). No Qt.

#include <stdexcept>
#include <string>

namespace kel {

class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// "Cannot create file %s" style messages: the one %s takes the argument.
Error ErrorWith(const std::string& pattern, const std::string& arg);

// The messages the core raises itself, together for whoever translates or reviews them (the file
// code's I/O messages are built where the failure is met). An overflow reads as the platform's
// message; the program's own texts are Russian.
inline constexpr const char* kFloatOverflow = "Floating point overflow";
// The calculation finds no row left below the data rows for its totals row.
inline constexpr const char* kTableFull = "Таблица заполнена: для строки итогов нет места";

} // namespace kel
