#pragma once
// The one exception type of the program: it carries the message the user reads (UTF-8). No Qt.

#include "common/messages.h" // the messages the core raises

#include <stdexcept>
#include <string>

namespace kel {

class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// "Cannot create file %s" style messages: the one %s takes the argument.
Error ErrorWith(const std::string& pattern, const std::string& arg);

} // namespace kel
