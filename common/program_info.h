#pragma once
// The program's own fixed texts, shared by the settings file, the report and the window. They
// come from the build's identity (cmake/identity.cmake), by way of program_info.cpp.in. No Qt.

namespace kel {

extern const char* const kCreditText; // "(c) " and the vendor
extern const char* const kHomePage;

} // namespace kel
