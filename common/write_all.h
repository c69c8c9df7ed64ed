#pragma once
// Writing a whole buffer to an open file descriptor, for the saved state and the report. No Qt.

#include <string_view>

namespace kel {

// Writes every byte, going on after interruptions and short writes. False with errno set when
// the system refuses a write.
bool WriteAll(int fd, std::string_view bytes);

} // namespace kel
