#include "calc/count_search.h"

#include "common/error.h"
#include "common/str.h"
#include "table/extended.h"
#include "table/fleet_table.h"
#include "table/literals.h"
#include "table/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace kel {

namespace {

// The counts next to an edge that are tried one by one: at most this many, and at most this many
// row additions in all, so that a long table tries fewer.
constexpr std::int32_t kMaxBand = 4096;
constexpr std::int64_t kBandWork = std::int64_t(1) << 20;
// Roundings of each sum and of the speed, counted in units of the speed's last place, for the
// chosen row, the division and each row below it.
constexpr int kFixedRoundings = 8;
constexpr int kRoundingsPerRow = 2;
// The decimals of a target text: as the speed field shows a speed, and at most what a double
// holds.
constexpr int kTargetDecimals = 3;
constexpr int kMostTargetDecimals = 17;

// An edge of `holds` in [first, last]: a count where it holds next to one where it does not.
// `onAbove`: it holds at `last` and not at `first`, else the other way round. Gallops out from
// the guess, then bisects; returns the count of the pair where it holds.
template <typename Predicate>
std::int32_t Edge(Predicate holds, std::int32_t first, std::int32_t last, std::int32_t guess,
                  bool onAbove) {
    // The pair [low, high] brackets the edge: holds(high) == onAbove, holds(low) != onAbove.
    std::int64_t low = first, high = last;
    const bool atGuess = holds(guess) == onAbove;
    (atGuess ? high : low) = guess;
    for (std::int64_t step = 1;; step *= 2) {
        const std::int64_t c = atGuess ? guess - step : guess + step;
        if (c <= low || c >= high)
            break;
        const bool above = holds(std::int32_t(c)) == onAbove;
        (above ? high : low) = c;
        if (above != atGuess)
            break;
    }
    while (high - low > 1) {
        const std::int64_t mid = low + (high - low) / 2;
        (holds(std::int32_t(mid)) == onAbove ? high : low) = mid;
    }
    return std::int32_t(onAbove ? high : low);
}

} // namespace

std::optional<double> ReadTargetSpeed(std::string_view text) {
    const std::string_view trimmed = TrimmedSp(text);
    if (trimmed.empty())
        return std::nullopt;
    const RealReading reading = ReadRealInLocale(trimmed, DecimalCommaSeparators());
    if (reading.kind != RealReading::kValue && reading.kind != RealReading::kTooSmall)
        return std::nullopt; // no number, or one beyond the range of a double
    return reading.value;
}

CountSearch::CountSearch(const kvStringGrid& grid, int row) : row_(row) {
    const int lastDataRow = LastDataRow(grid);
    if (row < 1 || row > lastDataRow)
        throw Error(kPlanNeedsDataRow);
    currentCount_ = grid.GetCellInt(kColCount, row);
    try {
        // The calculation needs a row below the data for its totals row.
        if (lastDataRow + 1 >= kMaxRowCount)
            throw Error(kTableFull);
        for (int r = 1; r <= lastDataRow; ++r) {
            const Ships ships{grid.GetCellInt(kColCount, r), grid.GetCellFloat(kColMassShip, r),
                              grid.GetCellFloat(kColMassDrive, r),
                              grid.GetCellFloat(kColTechDrive, r)};
            // Every row's speed is computed, whatever its count.
            RowSpeed(ships.tech, ships.massDrive, ships.massShip);
            if (r < row)
                before_.Add(ships.count, ships.massShip, ships.massDrive, ships.tech);
            else if (r == row)
                ships_ = ships;
            else if (ships.count > 0)
                after_.push_back(ships);
        }
        const std::optional<FleetSums> rest = SumsAt(0);
        if (!rest)
            throw Error(kFloatOverflow);
        rest_ = *rest;
        restSpeed_ = rest_.FleetSpeed();
    } catch (const Error& e) {
        failure_ = e.what();
        return;
    }

    const Extended power = Extended(ships_.massDrive) * ships_.tech;
    if (ships_.massShip != 0)
        limit_ = RowSpeed(ships_.tech, ships_.massDrive, ships_.massShip);
    else if (power != 0)
        limit_ = std::copysign(std::numeric_limits<double>::infinity(), double(power));
    else
        limit_ = restSpeed_;
    raises_ = limit_ >= restSpeed_; // a row that changes nothing needs no ships

    // The sums only grow with the count: past the first count that overflows, every count does.
    if (!SpeedAt(kMaxShipCount)) {
        std::int32_t runs = 0, stops = kMaxShipCount;
        while (stops - runs > 1) {
            const std::int32_t mid = runs + (stops - runs) / 2;
            (SpeedAt(mid) ? runs : stops) = mid;
        }
        overflowFrom_ = stops;
    }
}

std::optional<FleetSums> CountSearch::SumsAt(std::int32_t count) const {
    try {
        FleetSums sums = before_;
        sums.Add(count, ships_.massShip, ships_.massDrive, ships_.tech);
        for (const Ships& s : after_)
            sums.Add(s.count, s.massShip, s.massDrive, s.tech);
        return sums;
    } catch (const Error&) {
        return std::nullopt;
    }
}

std::optional<double> CountSearch::SpeedAt(std::int32_t count) const {
    if (!failure_.empty())
        return std::nullopt;
    const std::optional<FleetSums> sums = SumsAt(count);
    if (!sums)
        return std::nullopt;
    try {
        return sums->FleetSpeed();
    } catch (const Error&) {
        return std::nullopt;
    }
}

double CountSearch::CurveAt(double count) const {
    const Extended mass = Extended(rest_.shipMass) + Extended(count) * ships_.massShip;
    if (mass == 0)
        return 0;
    const Extended power =
        Extended(rest_.power) + Extended(count) * (Extended(ships_.massDrive) * ships_.tech);
    return double(Extended(kSpeedFactor) * power / mass);
}

// The curve is 20 (P + c p) / (M + c m): it has come c m / (M + c m) of the way.
double CountSearch::CountToward(double share) const {
    if (ships_.massShip == 0)
        return std::numeric_limits<double>::infinity();
    return double(Extended(share) / (1 - share) * rest_.shipMass / ships_.massShip);
}

std::string CountSearch::TargetNow() const {
    const std::int32_t now = std::max(currentCount_, 0);
    const std::optional<double> speed = SpeedAt(now);
    if (!speed)
        return {};
    std::optional<double> neighbour;
    if (raises_ && now > 0)
        neighbour = SpeedAt(now - 1);
    else if (!raises_ && now < kMaxShipCount)
        neighbour = SpeedAt(now + 1);
    // to_chars, not printf: the program runs under the user's locale, which may write a comma.
    char text[400];
    for (int decimals = kTargetDecimals; decimals <= kMostTargetDecimals; ++decimals) {
        const Extended scale = std::pow(10.0L, decimals);
        const Extended cut = std::floor(*speed * scale) / scale;
        const auto end =
            std::to_chars(text, text + sizeof text, cut, std::chars_format::fixed, decimals);
        const std::string candidate(text, end.ptr);
        const std::optional<double> target = ParseRealLiteral(candidate);
        if (target && *target <= *speed && (!neighbour || *target > *neighbour))
            return candidate;
    }
    const auto end = std::to_chars(text, text + sizeof text, *speed);
    return std::string(text, end.ptr);
}

bool CountSearch::Reaches(std::int32_t count, double target) const {
    const std::optional<double> speed = SpeedAt(count);
    return speed && *speed >= target;
}

// The speed changes by `slope` per ship and each trial is off by up to `noise` through its
// roundings: within noise / slope counts of an edge, a count further from it may still reach.
// The power sum's additions are rounded to its last place, which may take up to half of it off
// each ship's share.
std::int32_t CountSearch::Band(std::int32_t count) const {
    const std::int64_t work = kBandWork / (std::int64_t(after_.size()) + 1);
    const auto most = std::int32_t(std::clamp<std::int64_t>(work, 1, kMaxBand));
    const std::optional<FleetSums> sums = SumsAt(count);
    if (!sums || sums->shipMass == 0)
        return most;
    const Extended p = Extended(ships_.massDrive) * ships_.tech;
    const Extended m = ships_.massShip;
    const Extended power = sums->power;
    const Extended mass = sums->shipMass;
    const Extended powerUnit =
        std::nextafter(sums->power, std::numeric_limits<double>::max()) - Extended(sums->power);
    const Extended slope = std::fabs(kSpeedFactor * (p * mass - power * m) / (mass * mass)) -
                           kSpeedFactor * (powerUnit / 2) / std::fabs(mass);
    const Extended speed = std::fabs(kSpeedFactor * power / mass);
    const Extended noise =
        speed * (kFixedRoundings + kRoundingsPerRow * Extended(after_.size())) * 0x1p-52L;
    if (!(slope > 0))
        return most;
    const Extended band = 2 * noise / slope + 1;
    return band >= most ? most : std::int32_t(band);
}

CountPlan CountSearch::FoundAt(std::int32_t count) const {
    CountPlan plan;
    plan.count = count;
    plan.speed = SpeedAt(count).value_or(0);
    return plan;
}

CountPlan CountSearch::Find(double target) const {
    if (!failure_.empty()) {
        CountPlan plan;
        plan.outcome = CountPlan::Outcome::kFailed;
        plan.message = failure_;
        return plan;
    }
    // Count 0 always runs: a fleet that overflowed there has failed above.
    const std::int32_t last = overflowFrom_ ? *overflowFrom_ - 1 : kMaxShipCount;
    return raises_ ? Least(target, last) : Greatest(target, last);
}

// Where the smooth curve meets the target, moved by one step of Newton's method on the
// calculation's own speed: the sums' roundings shift the speed from the curve smoothly, so that
// step lands within a few counts of the edge. A guess outside [1, last - 1] is the middle.
std::int32_t CountSearch::Guess(double target, std::int32_t last) const {
    const Extended p = Extended(ships_.massDrive) * ships_.tech;
    const Extended m = ships_.massShip;
    const Extended t = target;
    const auto inside = [last](Extended c) { return c >= 1 && c <= Extended(last) - 1; };
    Extended count =
        (t * rest_.shipMass - kSpeedFactor * Extended(rest_.power)) / (kSpeedFactor * p - t * m);
    if (!inside(count))
        return last / 2;
    count = std::floor(count);
    if (const std::optional<double> speed = SpeedAt(std::int32_t(count))) {
        const Extended mass = rest_.shipMass + count * m;
        const Extended power = rest_.power + count * p;
        const Extended slope = kSpeedFactor * (p * mass - power * m) / (mass * mass);
        const Extended moved = std::round(count + (t - *speed) / slope);
        if (inside(moved))
            count = moved;
    }
    return std::int32_t(count);
}

// The calculation's speed rises with the count, but for its roundings: find an edge, a count
// that reaches with one below it that does not, then try the counts below the edge where the
// roundings could still reach.
CountPlan CountSearch::Least(double target, std::int32_t last) const {
    if (Reaches(0, target))
        return FoundAt(0);
    std::int64_t edge = std::int64_t(last) + 1; // none up to `last` reaches
    if (Reaches(last, target)) {
        const auto reaches = [&](std::int32_t c) { return Reaches(c, target); };
        edge = Edge(reaches, 0, last, Guess(target, last), true);
    }
    const std::int64_t band = Band(std::int32_t(std::min<std::int64_t>(edge, last)));
    for (std::int64_t c = std::max<std::int64_t>(0, edge - 1 - band); c < edge - 1; ++c)
        if (Reaches(std::int32_t(c), target))
            return FoundAt(std::int32_t(c));
    if (edge <= last)
        return FoundAt(std::int32_t(edge));

    CountPlan plan;
    if (overflowFrom_ && limit_ >= target) {
        plan.outcome = CountPlan::Outcome::kOverflow;
        plan.overflowFrom = *overflowFrom_;
        return plan;
    }
    plan.outcome = CountPlan::Outcome::kUnreachable;
    plan.limit = std::isinf(limit_) ? SpeedAt(last).value_or(0) : limit_;
    return plan;
}

// Mirrors Least for a row whose ships lower the speed: the greatest count that still reaches.
CountPlan CountSearch::Greatest(double target, std::int32_t last) const {
    if (Reaches(last, target))
        return FoundAt(last);
    std::int64_t edge = -1; // not even count 0 reaches
    if (Reaches(0, target)) {
        const auto reaches = [&](std::int32_t c) { return Reaches(c, target); };
        edge = Edge(reaches, 0, last, Guess(target, last), false);
    }
    const std::int64_t band = Band(std::int32_t(std::max<std::int64_t>(edge, 0)));
    for (std::int64_t c = std::min<std::int64_t>(last, edge + 1 + band); c > edge + 1; --c)
        if (Reaches(std::int32_t(c), target))
            return FoundAt(std::int32_t(c));
    if (edge >= 0)
        return FoundAt(std::int32_t(edge));

    CountPlan plan;
    plan.outcome = CountPlan::Outcome::kUnreachable;
    plan.limit = restSpeed_;
    return plan;
}

} // namespace kel
