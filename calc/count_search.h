#pragma once
// The count planner's search: how many ships of one row bring the fleet to a given speed,
// answered on the calculation's own arithmetic, so the answer holds when the table is then
// computed. No Qt.

#include "calc/fleet_sums.h"
#include "table/kv_string_grid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kel {

inline constexpr std::int32_t kMaxShipCount = 2147483647;

// A speed the player types (UTF-8): a real number as the table reads it, or written with a
// decimal comma as a paste takes it under a locale that writes one ('12,5', '1 234,5'). nullopt
// for any other text, and for a number beyond the range of a double.
std::optional<double> ReadTargetSpeed(std::string_view text);

struct CountPlan {
    enum class Outcome {
        kFound,       // `count` and `speed`
        kUnreachable, // no count reaches the target; `limit` is the best the row gives
        kOverflow,    // the target lies beyond `overflowFrom`, where the calculation stops
        kFailed,      // the calculation fails whatever the count: `message`
    };
    Outcome outcome = Outcome::kFound;
    std::int32_t count = 0; // the least count that reaches the target, the greatest for a towed row
    double speed = 0;       // the fleet speed with `count`
    double limit = 0;
    std::int32_t overflowFrom = 0;
    std::string message;
};

// One row of the table with its Count left open; the rest read once, as the calculation reads
// them. A trial count costs the rows after the chosen one: the rows before it are summed once.
class CountSearch {
  public:
    // Throws kPlanNeedsDataRow unless `row` is a data row the calculation computes (not the
    // header, not the totals row at the bottom).
    CountSearch(const kvStringGrid& grid, int row);

    int Row() const { return row_; }
    // The row's Count as the calculation reads it now (0 for a text that is not a number).
    std::int32_t CurrentCount() const { return currentCount_; }
    // Whether more ships of the row raise the fleet speed (its ships are faster than the rest of
    // the fleet, or have drive power and no mass).
    bool Raises() const { return raises_; }
    // What the fleet speed tends to as the Count grows: the row's own speed; infinite for ships
    // with power and no mass.
    double Limit() const { return limit_; }
    // The calculation's failure whatever the count ("Floating point overflow" in another row, a
    // full table); empty when it runs.
    const std::string& Failure() const { return failure_; }
    // The least count at which the calculation overflows; nullopt when none up to kMaxShipCount.
    std::optional<std::int32_t> OverflowFrom() const { return overflowFrom_; }

    // A target that the row's current Count meets and one ship fewer (more, for a towed row)
    // does not, where a decimal text can tell them apart: the current fleet speed cut, not
    // rounded, to 3 decimals, or to more when 3 do not tell. Empty when the calculation fails.
    std::string TargetNow() const;

    // The fleet speed the calculation gives with `count` ships in the row; nullopt where it stops
    // with an overflow (or fails whatever the count).
    std::optional<double> SpeedAt(std::int32_t count) const;
    // A smooth curve through the fleet speed for a picture: the rest of the fleet's sums plus
    // `count` ships, without the roundings of each addition. Equal to SpeedAt(0) at 0.
    double CurveAt(double count) const;
    // The count at which that curve has come `share` (0 < share < 1) of the way from its value at
    // 0 to Limit(); infinite when it never gets there (a row without mass).
    double CountToward(double share) const;

    // The count that reaches `target` (the fleet speed, as the calculation computes it, at least
    // `target`): the least such count when more ships raise the speed, the greatest when they
    // lower it. Always exact at the edge: with the count the target is reached, with one ship
    // fewer (more, for a towed row) it is not. The roundings make the speed wobble by a few units
    // in its last place, so near the edge a count further away may reach it again; the counts
    // where the rounding can decide (estimated from the slope of the speed, at most a few
    // thousand) are tried one by one, and the furthest that reaches is the answer.
    CountPlan Find(double target) const;

  private:
    struct Ships {
        std::int32_t count;
        double massShip, massDrive, tech;
    };
    std::optional<FleetSums> SumsAt(std::int32_t count) const;
    bool Reaches(std::int32_t count, double target) const;
    std::int32_t Band(std::int32_t count) const;
    std::int32_t Guess(double target, std::int32_t last) const;
    CountPlan Least(double target, std::int32_t last) const;
    CountPlan Greatest(double target, std::int32_t last) const;
    CountPlan FoundAt(std::int32_t count) const;

    int row_ = 0;
    std::int32_t currentCount_ = 0;
    FleetSums before_;         // the rows above the chosen one
    Ships ships_{};            // the chosen row; its count is the trial's
    std::vector<Ships> after_; // the rows below it with ships: the others add nothing
    std::string failure_;
    std::optional<std::int32_t> overflowFrom_;
    FleetSums rest_; // the whole fleet without the chosen row's ships
    double restSpeed_ = 0;
    double limit_ = 0;
    bool raises_ = false;
};

} // namespace kel
