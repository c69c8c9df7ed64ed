#include "calc/count_search.h"
#include "calc/fleet_speed.h"
#include "calc/fleet_sums.h"
#include "common/error.h"
#include "table/fleet_table.h"
#include "test_support/expect_throw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace kel;

namespace {

// Count, MassShip, MassDrive, TechDrive.
struct Ships {
    std::string count, massShip, massDrive, tech;
};

void SetRows(kvStringGrid& grid, const std::vector<Ships>& rows) {
    SetupFleetTable(grid);
    grid.SetRowCount(int(rows.size()) + 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int r = int(i) + 1;
        grid.SetCell(kColN, r, std::to_string(r));
        grid.SetCell(kColCount, r, rows[i].count);
        grid.SetCell(kColMassShip, r, rows[i].massShip);
        grid.SetCell(kColMassDrive, r, rows[i].massDrive);
        grid.SetCell(kColTechDrive, r, rows[i].tech);
    }
}

// The fleet speed with `count` ships in `row`, every row summed from the top as the calculation
// does; nullopt where it overflows.
std::optional<double> Reference(const kvStringGrid& grid, int row, std::int32_t count) {
    try {
        FleetSums sums;
        for (int r = 1; r < grid.RowCount(); ++r) {
            const double massShip = grid.GetCellFloat(kColMassShip, r);
            const double massDrive = grid.GetCellFloat(kColMassDrive, r);
            const double tech = grid.GetCellFloat(kColTechDrive, r);
            RowSpeed(tech, massDrive, massShip);
            sums.Add(r == row ? count : grid.GetCellInt(kColCount, r), massShip, massDrive, tech);
        }
        return sums.FleetSpeed();
    } catch (const Error&) {
        return std::nullopt;
    }
}

bool Reaches(const kvStringGrid& grid, int row, std::int32_t count, double target) {
    const std::optional<double> speed = Reference(grid, row, count);
    return speed && *speed >= target;
}

// The first count of [from, to] (walked in the given direction) that reaches the target.
std::optional<std::int32_t> FirstReaching(const kvStringGrid& grid, int row, std::int64_t from,
                                          std::int64_t to, double target) {
    const std::int64_t step = from <= to ? 1 : -1;
    for (std::int64_t c = from; c != to + step; c += step)
        if (Reaches(grid, row, std::int32_t(c), target))
            return std::int32_t(c);
    return std::nullopt;
}

// How far from an answer the brute-force scan looks.
constexpr std::int64_t kScan = 6000;

struct Case {
    const char* name;
    std::vector<Ships> rows;
    int row;
    double target; // kSpeedAt: the fleet speed with `targetAt` ships
    CountPlan::Outcome outcome;
    std::int32_t count; // kFound: the answer; kOverflow: the first count that overflows
    double limit = 0;
    std::int32_t targetAt = 0;
    std::int32_t laterEdge = 0; // a count above the answer that reaches, one below it not
};

constexpr double kSpeedAt = -1;
const Ships kBarge{"1", "100", "0", "0"};

} // namespace

// Every answer is held against a scan of the counts around it, each summed from scratch.
TEST(CountSearch, AnswersMatchABruteForceScan) {
    using O = CountPlan::Outcome;
    // clang-format off
    const Case cases[] = {
        // 300c / (50c + 100): 4 ships reach 4 exactly.
        {"tug_row", {{"2", "50", "10", "1.5"}, kBarge}, 1, 4.0, O::kFound, 4},
        {"towed_row", {{"2", "50", "10", "1.5"}, kBarge}, 2, 3.0, O::kFound, 1},
        {"towed_row_in_the_middle", {{"2", "50", "10", "1.5"}, kBarge, {"1", "5", "1", "1"}}, 2, 3.5,
         O::kFound, 0},
        {"target_already_met_needs_fewer", {{"7", "50", "10", "1.5"}, kBarge}, 1, 2.0, O::kFound, 1},
        {"target_met_without_the_row", {{"2", "50", "10", "1.5"}, kBarge}, 1, 0.0, O::kFound, 0},
        {"towed_row_down_to_11", {{"2", "50", "10", "1.5"}, kBarge}, 2, 0.5, O::kFound, 11},
        {"towed_row_never_slows_below", {{"2", "50", "10", "1.5"}, kBarge}, 2, 0.0, O::kFound,
         kMaxShipCount},
        {"unreachable_above_the_row_speed", {{"2", "50", "10", "1.5"}, kBarge}, 1, 6.5,
         O::kUnreachable, 0, 6.0},
        {"unreachable_above_the_speed_without_it", {{"2", "50", "10", "1.5"}, kBarge}, 2, 6.5,
         O::kUnreachable, 0, 6.0},
        // Beside a barge of 10^12 every ship still counts at 2^31 - 1.
        {"reached_only_at_the_largest_count", {{"1", "1e12", "0", "0"}, {"5", "1", "1", "1"}}, 2,
         kSpeedAt, O::kFound, kMaxShipCount, 0, kMaxShipCount, kMaxShipCount},
        // Drive power without mass: 2c, so 4 ships for 7; the counts are read after a blank fill.
        {"massless_drives", {{"", "0", "10", "1"}, kBarge}, 1, 7.0, O::kFound, 4},
        {"row_that_changes_nothing", {{"3", "0", "0", "5"}, {"1", "10", "5", "1"}}, 1, 10.0,
         O::kFound, 0},
        // The power and the drive mass leave the range of a double at 1.79e8 ships; the fleet
        // speed would come to 2e301 only beyond.
        {"overflow_before_the_target", {{"1", "1", "1e300", "1"}, kBarge}, 1, 1.99999999e301,
         O::kOverflow, 179769314},
        {"overflow_whatever_the_count", {{"1", "50", "10", "1.5"}, {"1", "1e-300", "1e300", "1e300"}},
         1, 1.0, O::kFailed, 0},
        // A fleet of 2^53 + c tons: its mass sum moves in steps of 2 and the speed wobbles in its
        // last place, so the counts that reach are not one run: 33 does, 67 does not, 68 does.
        // A bisection alone stops at 68.
        {"rounding_decides", {{"1", "9007199254740992", "8.557e15", "2"}, {"1", "1", "2", "1"}}, 2,
         kSpeedAt, O::kFound, 33, 0, 75, 68},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kvStringGrid grid;
        SetRows(grid, c.rows);
        const double target = c.target == kSpeedAt ? *Reference(grid, c.row, c.targetAt) : c.target;
        if (c.laterEdge > 0) {
            EXPECT_TRUE(Reaches(grid, c.row, c.laterEdge, target));
            EXPECT_FALSE(Reaches(grid, c.row, c.laterEdge - 1, target));
        }
        const CountSearch search(grid, c.row);
        const CountPlan plan = search.Find(target);
        EXPECT_EQ(plan.outcome, c.outcome);
        if (plan.outcome != c.outcome)
            continue;
        switch (plan.outcome) {
        case CountPlan::Outcome::kFound: {
            EXPECT_EQ(plan.count, c.count);
            EXPECT_TRUE(Reaches(grid, c.row, plan.count, target));
            EXPECT_EQ(plan.speed, *Reference(grid, c.row, plan.count));
            // None closer to where the search starts reaches.
            const std::int64_t from = search.Raises()
                                          ? std::max<std::int64_t>(0, c.count - kScan)
                                          : std::min<std::int64_t>(kMaxShipCount, c.count + kScan);
            EXPECT_EQ(FirstReaching(grid, c.row, from, plan.count, target), plan.count);
            break;
        }
        case CountPlan::Outcome::kUnreachable:
            EXPECT_EQ(plan.limit, c.limit);
            EXPECT_FALSE(FirstReaching(grid, c.row, 0, kScan, target));
            EXPECT_FALSE(FirstReaching(grid, c.row, kMaxShipCount - kScan, kMaxShipCount, target));
            break;
        case CountPlan::Outcome::kOverflow:
            EXPECT_EQ(plan.overflowFrom, c.count);
            EXPECT_FALSE(Reference(grid, c.row, plan.overflowFrom));
            EXPECT_TRUE(Reference(grid, c.row, plan.overflowFrom - 1));
            EXPECT_FALSE(FirstReaching(grid, c.row, plan.overflowFrom - 1 - kScan,
                                       plan.overflowFrom - 1, target));
            break;
        case CountPlan::Outcome::kFailed:
            EXPECT_EQ(plan.message, kFloatOverflow);
            EXPECT_FALSE(search.SpeedAt(0));
            break;
        }
    }
}

// The search sums what the calculation sums: the same table, computed with the count typed in,
// shows the same speed. The old totals row at the bottom is no ship.
TEST(CountSearch, SpeedsAreTheCalculations) {
    kvStringGrid grid;
    SetRows(grid,
            {{"3", "7.25", "1.5", "2.2"}, {"x", "50", "10", "1.5"}, kBarge, {"2", "1", "0", "0"}});
    grid.SetCell(kColN, 4, kTotalsMark);
    const CountSearch search(grid, 2);
    EXPECT_EQ(search.CurrentCount(), 0);
    const double none = search.CurveAt(0);
    EXPECT_NEAR(search.CurveAt(search.CountToward(0.5)), (none + search.Limit()) / 2, 1e-12);
    for (const std::int32_t count : {0, 4, 1000003, kMaxShipCount}) {
        SCOPED_TRACE(count);
        const std::optional<double> speed = search.SpeedAt(count);
        ASSERT_TRUE(speed);
        EXPECT_NEAR(search.CurveAt(count), *speed, 1e-12 * *speed) << "the chart's curve";
        grid.SetCell(kColCount, 2, std::to_string(count));
        std::string speedText;
        CalculateFleet(grid, speedText);
        EXPECT_EQ(speedText, SpeedText(*speed));
    }
}

TEST(CountSearch, OnlyDataRows) {
    kvStringGrid grid;
    SetRows(grid, {{"1", "50", "10", "1.5"}, kBarge, {"", "", "", ""}});
    grid.SetCell(kColN, 1, kTotalsMark); // above the bottom: a data row
    grid.SetCell(kColN, 3, kTotalsMark);
    EXPECT_NO_THROW(CountSearch(grid, 1));
    for (const int row : {0, 3, 4, -1}) {
        SCOPED_TRACE(row);
        EXPECT_THROW_MSG(CountSearch(grid, row), Error, kPlanNeedsDataRow);
    }
}

TEST(CountSearch, TargetsReadAsTheTableOrAPasteReadsThem) {
    const std::pair<const char*, double> numbers[] = {
        {"12.5", 12.5}, {"  7 ", 7.0},       {"1.5e2", 150.0},
        {"12,5", 12.5}, {"1 234,5", 1234.5}, {"1\u00A0234,5", 1234.5},
    };
    for (const auto& [text, speed] : numbers) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ReadTargetSpeed(text), speed);
    }
    // Two commas, a word, nothing, and a number beyond the range of a double.
    for (const char* text : {"1,2,3", "fast", "", "   ", "1e400"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ReadTargetSpeed(text));
    }
}

// The dialog opens on a target that the current Count answers, in as few decimals as tell it from
// one ship more or fewer.
TEST(CountSearch, TargetNowIsAnsweredByTheCurrentCount) {
    const struct {
        const char* name;
        std::vector<Ships> rows;
        int row;
        const char* text;
    } cases[] = {
        {"exact", {{"2", "50", "10", "1.5"}, kBarge}, 1, "3.000"},
        {"cut_not_rounded",
         {{"12", "50", "10", "1.5"}, {"4", "120", "0", "0"}, {"3", "20", "6", "2.2"}},
         1,
         "3.852"},
        {"towed",
         {{"12", "50", "10", "1.5"}, {"4", "120", "0", "0"}, {"3", "20", "6", "2.2"}},
         2,
         "3.852"},
        // 10^6 tugs beside a barge: one more changes the speed far below the third decimal.
        {"more_decimals", {{"1000000", "50", "10", "1.5"}, kBarge}, 1, "5.99998800002"},
    };
    // The window runs under the user's locale, where printf may write a decimal comma.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    const bool russian = std::setlocale(LC_ALL, "ru_RU.UTF-8") != nullptr;
    EXPECT_TRUE(russian) << "no ru_RU.UTF-8 locale to try";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kvStringGrid grid;
        SetRows(grid, c.rows);
        const CountSearch search(grid, c.row);
        EXPECT_EQ(search.TargetNow(), c.text);
        const CountPlan plan = search.Find(*ReadTargetSpeed(search.TargetNow()));
        EXPECT_EQ(plan.outcome, CountPlan::Outcome::kFound);
        EXPECT_EQ(plan.count, search.CurrentCount());
    }
    std::setlocale(LC_ALL, before.c_str());
}
