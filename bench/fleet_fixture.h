#pragma once
// Fleet tables for the benchmarks: as many rows as asked, of ordinary or full-precision values.

#include "table/fleet_table.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

namespace kel::bench {

// With the header and the totals row, the largest table the grid holds: 100,000 rows.
inline constexpr int kMostDataRows = kMaxRowCount - 2;

// Seventeen significant digits, so that the value has all its fraction bits.
inline std::string FullText(double x) {
    char text[40];
    const auto end = std::to_chars(text, text + sizeof text, x, std::chars_format::general, 17);
    return std::string(text, end.ptr);
}

// The set-up table with `dataRows` rows of ships; a Count of 0 draws ordinary counts.
inline void FillFleet(kvStringGrid& grid, int dataRows, std::int64_t count, bool fullBits) {
    SetupFleetTable(grid);
    grid.SetRowCount(dataRows + 1);
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> mass(1, 5000);
    std::uniform_real_distribution<double> tech(0.5, 3);
    std::uniform_int_distribution<int> ordinaryCount(1, 999);
    for (int r = 1; r <= dataRows; ++r) {
        char text[40];
        grid.SetCell(kColN, r, std::to_string(r));
        grid.SetCell(kColNameShip, r, "Ship " + std::to_string(r));
        grid.SetCell(kColCount, r, std::to_string(count > 0 ? count : ordinaryCount(rng)));
        if (fullBits) {
            grid.SetCell(kColMassShip, r, FullText(mass(rng)));
            grid.SetCell(kColMassDrive, r, FullText(mass(rng) / 10));
            grid.SetCell(kColTechDrive, r, FullText(tech(rng)));
        } else {
            std::snprintf(text, sizeof text, "%.1f", mass(rng));
            grid.SetCell(kColMassShip, r, text);
            std::snprintf(text, sizeof text, "%.2f", mass(rng) / 10);
            grid.SetCell(kColMassDrive, r, text);
            std::snprintf(text, sizeof text, "%.1f", tech(rng));
            grid.SetCell(kColTechDrive, r, text);
        }
    }
}

} // namespace kel::bench
