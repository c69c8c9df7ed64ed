#pragma once
// The program's own fixed texts, shared by the settings file, the report and the window. No Qt.

namespace kel {

inline constexpr const char* kCreditText = "(c) Kelmarund developers";
inline constexpr const char* kHomePage = "https://kelmarund.example/";

} // namespace kel
