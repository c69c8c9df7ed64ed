#pragma once
// The fleet speed calculation: each row's speed, the fleet totals and the speed of the whole
// fleet with the ships without drive towed by the others. No Qt.

#include "table/kv_string_grid.h"

#include <string>

namespace kel {

// The speed text while the calculation runs, and after it fails.
inline constexpr const char* kNoSpeed = "0.000";

// A speed or a sum as the calculation writes it: 3 decimals.
std::string SpeedText(double x);

// Computes the table in place: writes each data row's speed, replaces the totals row at the
// bottom and moves the current row through the rows. `speedText` is "0.000" from the start and
// the fleet speed once the run completes. On "Floating point overflow" the rows computed so far
// keep their speeds, no totals row is appended and `speedText` stays "0.000".
void CalculateFleet(kvStringGrid& grid, std::string& speedText);

} // namespace kel
