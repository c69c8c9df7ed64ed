#include "calc/power_sum.h"
#include "common/error.h"
#include "test_support/expect_throw.h"
#include "test_support/power_sum_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace kel;

namespace {

struct Case {
    double sum;
    double massDrive;
    double tech;
    std::int64_t count;
};

std::uint64_t Bits(double x) {
    return std::bit_cast<std::uint64_t>(x);
}

std::string Describe(const Case& c, std::int64_t count) {
    char text[200];
    std::snprintf(text, sizeof text, "sum %a, massDrive %a, tech %a, count %lld", c.sum,
                  c.massDrive, c.tech, static_cast<long long>(count));
    return text;
}

// Compares AddRepeated with the loop at each checkpoint count (sorted, at most c.count), walking
// the loop once from checkpoint to checkpoint. Where the loop overflows, AddRepeated must give
// the loop's last sum one addition before and the same failure from there on. Returns the
// description of the first difference, empty when there is none.
std::string FirstDifference(const Case& c, const std::vector<std::int64_t>& checkpoints) {
    const Extended p = Extended(c.massDrive) * c.tech;
    double loopSum = c.sum;
    std::int64_t done = 0;
    for (const std::int64_t n : checkpoints) {
        try {
            loopSum = AddRepeatedLoop(loopSum, p, n - done);
            done = n;
        } catch (const Error&) {
            for (;; ++done) {
                try {
                    loopSum = AddRepeatedLoop(loopSum, p, 1);
                } catch (const Error& e) {
                    if (std::string(e.what()) != kFloatOverflow)
                        return "the loop failed with " + std::string(e.what());
                    break;
                }
            }
            if (Bits(AddRepeated(c.sum, p, done)) != Bits(loopSum))
                return "differs just before the overflow: " + Describe(c, done);
            try {
                AddRepeated(c.sum, p, done + 1);
                return "no overflow: " + Describe(c, done + 1);
            } catch (const Error& e) {
                if (std::string(e.what()) != kFloatOverflow)
                    return "fails with " + std::string(e.what()) + ": " + Describe(c, done + 1);
            }
            return {};
        }
        try {
            if (Bits(AddRepeated(c.sum, p, n)) != Bits(loopSum))
                return "differs: " + Describe(c, n);
        } catch (const Error& e) {
            return "fails with " + std::string(e.what()) + ": " + Describe(c, n);
        }
    }
    return {};
}

// The kinds of sums the power sum meets, and the ones where rounding is hardest.
enum class Kind {
    ManyFractionBits, // products of full 53-bit significands, growing from 0 or any start
    Ties,             // few-bit products placed so that sum + p often lies halfway, in extended, in
                      // double, or in both
    BelowHalfUlp,     // products too small to move the sum, or just large enough
    CrossingZero,     // a product against the sign of the sum
    Subnormal,        // sums below the smallest normal double
    Overflow,         // sums running into the top of the double range
};

class Generator {
  public:
    explicit Generator(std::uint64_t seed) : rng_(seed) {}

    Case Make(Kind kind) {
        Case c{};
        c.count = LogUniform(1, 1'000'000);
        switch (kind) {
        case Kind::ManyFractionBits:
            c.sum = Chance(0.5) ? 0.0 : Signed(FullBits() * Pow10(-3, 9));
            c.massDrive = FullBits() * Pow10(-2, 6);
            c.tech = Signed(FullBits() * Pow10(-1, 3));
            break;
        case Kind::Ties: {
            // sum = few-bit integer * 2^sumExp; p = A * 2^(ulpExp + j), with the low bits of A
            // chosen around the halfway points of the extended (j = -12) and double (j = -1) ulp.
            const int sumExp = Int(-1060, 960);
            c.sum = Signed(std::ldexp(double(Int(1, 1 << Int(1, 20))), sumExp));
            int exponent = 0;
            std::frexp(c.sum, &exponent);
            const int ulpExp = std::max(exponent - 1 - 52, -1074);
            static constexpr std::int64_t kLowBits[] = {
                0, 1, 2, 3, 0x7ff, 0x800, 0x801, 0x7fe, 0x802, 0xfff, 0x1000, 0x1001, 0x17ff};
            const std::int64_t low = kLowBits[Int(0, std::size(kLowBits) - 1)];
            const std::int64_t a = (Int(0, 1 << Int(0, 30)) << 13) + low;
            const int pExp = ulpExp + Int(-14, 2);
            // Split the scale so that both factors are doubles even in the subnormal range.
            const int half = pExp / 2;
            c.massDrive = std::ldexp(double(a == 0 ? 1 : a), half);
            c.tech = (c.sum < 0) == Chance(0.8) ? -std::ldexp(1.0, pExp - half)
                                                : std::ldexp(1.0, pExp - half);
            break;
        }
        case Kind::BelowHalfUlp: {
            c.sum = Signed(FullBits() * Pow10(-300, 300));
            int exponent = 0;
            std::frexp(c.sum, &exponent);
            const int shift = Int(51, 80); // the ulp is 2^(exponent - 53)
            const double scale = std::ldexp(1.0, exponent - shift);
            c.massDrive = (Chance(0.5) ? 1.0 : FullBits()) * std::sqrt(scale);
            c.tech = Signed(std::sqrt(scale) * Uniform(0.5, 2));
            break;
        }
        case Kind::CrossingZero: {
            c.sum = Signed(FullBits() * Pow10(-20, 20));
            const double steps = double(Int(1, c.count));
            c.massDrive = std::fabs(c.sum) / steps * Uniform(0.5, 2);
            c.tech = c.sum < 0 ? FullBits() : -FullBits();
            break;
        }
        case Kind::Subnormal:
            c.sum = Chance(0.3) ? 0.0 : Signed(std::ldexp(FullBits(), Int(-1075, -1020)));
            c.massDrive = std::ldexp(Chance(0.5) ? double(Int(1, 64)) : FullBits(), -540);
            c.tech = Signed(std::ldexp(Chance(0.5) ? 1.0 : FullBits(), Int(-540, -460)));
            break;
        case Kind::Overflow: {
            const double sign = Chance(0.5) ? -1 : 1;
            if (Chance(0.5)) {
                c.sum = sign * DBL_MAX * Uniform(0.05, 1);
                const double room = DBL_MAX - std::fabs(c.sum);
                const double steps = double(Int(1, c.count + c.count / 4 + 1));
                c.massDrive = std::sqrt(room / steps) * FullBits();
                c.tech = sign * std::sqrt(room / steps) * Uniform(0.9, 1.1);
            } else {
                // A few ulps of the top binade (2^971) per addition, fractions and halves
                // included, so that the last addition rounds up to 2^1024 or back below it.
                c.sum = sign * (DBL_MAX - std::ldexp(double(Int(0, c.count)), 971));
                c.massDrive = std::ldexp(double(Int(1 << 11, 1 << 15)), 480);
                c.tech = sign * std::ldexp(1.0, 971 - 12 - 480);
            }
            break;
        }
        }
        return c;
    }

    std::vector<std::int64_t> Checkpoints(std::int64_t count) {
        std::vector<std::int64_t> points = {0, 1, count};
        for (int i = 0; i < 6; ++i)
            points.push_back(Int(0, count));
        std::sort(points.begin(), points.end());
        points.erase(std::unique(points.begin(), points.end()), points.end());
        std::erase_if(points, [&](std::int64_t n) { return n > count; });
        return points;
    }

  private:
    std::int64_t Int(std::int64_t lo, std::int64_t hi) {
        return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng_);
    }
    double Uniform(double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng_);
    }
    bool Chance(double p) { return std::bernoulli_distribution(p)(rng_); }
    double Signed(double x) { return Chance(0.5) ? -x : x; }
    // A significand in [1, 2) with all 52 fraction bits random.
    double FullBits() { return 1.0 + std::ldexp(double(rng_() >> 12), -52); }
    double Pow10(double lo, double hi) { return std::pow(10.0, Uniform(lo, hi)); }
    std::int64_t LogUniform(std::int64_t lo, std::int64_t hi) {
        return std::clamp(
            std::int64_t(std::exp(Uniform(std::log(double(lo)), std::log(double(hi) + 1)))), lo,
            hi);
    }

    std::mt19937_64 rng_;
};

} // namespace

TEST(PowerSum, SameAsTheLoopOnRandomCases) {
    const struct {
        const char* name;
        Kind kind;
        int cases;
    } kinds[] = {
        {"many_fraction_bits", Kind::ManyFractionBits, 600},
        {"ties", Kind::Ties, 1500},
        {"below_half_ulp", Kind::BelowHalfUlp, 400},
        {"crossing_zero", Kind::CrossingZero, 600},
        {"subnormal", Kind::Subnormal, 600},
        {"overflow", Kind::Overflow, 600},
    };
    Generator generator(20240611);
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        int mismatches = 0;
        for (int i = 0; i < k.cases; ++i) {
            const Case c = generator.Make(k.kind);
            const std::string difference = FirstDifference(c, generator.Checkpoints(c.count));
            if (!difference.empty() && ++mismatches <= 5)
                ADD_FAILURE() << difference;
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(PowerSum, SameAsTheLoopAtTheEdges) {
    const double kMin = DBL_MIN;        // the smallest normal double
    const double kTiny = DBL_TRUE_MIN;  // the smallest subnormal
    const double kUlpOne = DBL_EPSILON; // the ulp of 1
    const struct {
        const char* name;
        Case c;
    } cases[] = {
        {"tie_at_2_pow_53_rounds_back", {9007199254740992.0, 1, 1, 1000}},
        {"double_tie_from_an_odd_sum", {1 + kUlpOne, 1.5 * kUlpOne, 1, 1000}},
        {"double_tie_from_an_even_sum", {1, 2.5 * kUlpOne, 1, 1000}},
        {"extended_tie_makes_a_double_tie", {1, kUlpOne / 2 + kUlpOne / 4096, 1, 1000}},
        {"exactly_half_an_ulp_stops", {1, kUlpOne / 2, 1, 1000}},
        {"just_over_half_an_ulp_moves", {1, kUlpOne / 2, 1 + kUlpOne, 100000}},
        {"far_below_half_an_ulp", {1e10, 1e-20, 1, 1000000}},
        {"crossing_zero", {1, 0.1, -1, 1000}},
        {"crossing_zero_from_below", {-3.25, -0.7, -1, 1000}},
        {"negative_zero_plus_zero", {-0.0, 0, 1, 10}},
        {"zero_minus_zero", {0.0, -0.0, 1, 10}},
        {"subnormal_growth", {0, 3.5 * kTiny, 1, 100000}},
        {"subnormal_into_normal", {kMin / 2, kMin / 4096, 1, 100000}},
        {"normal_into_subnormal", {kMin * 2, kMin / 1000, -1, 100000}},
        {"overflow_at_the_top", {DBL_MAX / 2, DBL_MAX / 1000, 1, 1000}},
        {"negative_overflow", {-DBL_MAX / 2, DBL_MAX / 1000, -1, 1000}},
        {"product_beyond_double", {0, 1e300, 1e300, 10}},
        {"rounds_back_to_the_largest_double", {DBL_MAX, 0x1p970, 0.99, 10}},
        {"extended_rounding_makes_a_tie_that_overflows", {DBL_MAX, 0x1p970, 1 - 0x1p-12, 10}},
        // Additions that leave a binade upwards: exactly at its top, rounding up onto 2^(e+1)
        // in extended precision or only in double, and passing over it.
        {"lands_on_the_next_binade", {0x1p53 - 4, 2, 1, 10}},
        {"extended_rounding_reaches_the_next_binade", {0x1p53 - 2, 2 - 0x1p-11, 1, 10}},
        {"double_tie_at_the_top_of_a_binade", {0x1p53 - 2, 1, 1, 10}},
        {"crosses_with_a_fraction_left", {0x1p53 - 2, 2.75, 1 + 0x1p-40, 1000}},
        // Steps of exactly 2^-12 from 1 (p is 2^40 - 1 ulps of 1 and a fraction that rounds up):
        // a run inside the binade ends exactly on 2, the next binade's first value.
        {"run_ends_on_the_next_binade", {1, (0x1p40 - 1) * 0x1p-52 + 1500 * 0x1p-63, 1, 10000}},
        // The same p from below 1: three steps of 2^41 - 1 ulps, then a crossing that lands on 1
        // itself, from where the run ends on 2.
        {"crossing_then_run_ends_on_the_next_binade",
         {1 - 0x1p-10 + 0x1p-51, (0x1p40 - 1) * 0x1p-52 + 1500 * 0x1p-63, 1, 10000}},
        // p a hair below 2^-12, so that from 1 a run of steps of 2^40 ulps ends where the next
        // addition's exact sum stays below 2, if only by 2^-63, and rounds onto 2.
        {"crossing_then_an_addition_rounds_onto_the_next_binade",
         {1 - 0x1p-10 + 0x1p-53, 0x1p-12 - 0x1p-63, 1, 10000}},
        // The same from a true crossing onto 1, with p a quarter of 2^-63 lower still, so that
        // p has a fraction in those units: taken as a crossing, the addition that rounds onto 2
        // would land a fraction below 2.
        {"climb_then_an_addition_rounds_onto_the_next_binade",
         {1 - 0x1.8p-11 + 0x1p-53, 0x1p-12 - 0x1.4p-63, 1, 10000}},
        // p in the units of [1, 2), 2^-63: 2^31 + 1024 and a half, which rounds to even, then the
        // same with a bit far below that makes it round up, taken from [1, 2) itself and from
        // the binade below after a crossing: a tie between steps of 2^20 and 2^20 + 1 ulps, or
        // steps of 2^20 + 1.
        {"half_a_unit_rounds_to_even", {1 - 0x1p-22, 0x1p-32 + 0x1.0020p-53, 1, 20000}},
        {"a_far_bit_makes_half_a_unit_round_up", {1, 0x1p-32 + 0x1.0020p-53 + 0x1p-83, 1, 10000}},
        {"a_far_bit_makes_half_a_unit_round_up_after_a_crossing",
         {1 - 0x1p-22, 0x1p-32 + 0x1.0020p-53 + 0x1p-83, 1, 20000}},
    };
    for (const auto& [name, c] : cases) {
        SCOPED_TRACE(name);
        std::vector<std::int64_t> checkpoints;
        for (std::int64_t n = 0; n <= c.count; n = n < 16 ? n + 1 : n * 3)
            checkpoints.push_back(n);
        checkpoints.push_back(c.count);
        EXPECT_EQ(FirstDifference(c, checkpoints), "");
    }
}

// Counts too large for the loop in a test: the answers are known exactly.
TEST(PowerSum, HugeCounts) {
    constexpr std::int64_t kMaxCount = 2147483647;
    EXPECT_EQ(AddRepeated(0, 1.0L, kMaxCount), 2147483647.0);
    EXPECT_EQ(AddRepeated(0, 0.5L, kMaxCount), 1073741823.5);
    EXPECT_EQ(AddRepeated(-1e9, 1.0L, kMaxCount), 1147483647.0);
    EXPECT_EQ(AddRepeated(1.0, 0x1p-60L, kMaxCount), 1.0);
    EXPECT_EQ(AddRepeated(9007199254740992.0, 1.0L, kMaxCount), 9007199254740992.0);
    EXPECT_EQ(AddRepeated(1.0, -1e-30L, kMaxCount), 1.0);
    EXPECT_EQ(Bits(AddRepeated(-0.0, 0.0L, kMaxCount)), Bits(0.0));
    EXPECT_THROW_MSG(AddRepeated(0, 1e300L, kMaxCount), Error, "Floating point overflow");
    // A climb through twenty binades that would run on past the top of the range.
    EXPECT_THROW_MSG(AddRepeated(0x1.8p1000, 0x1.23456789abcdefp995L, kMaxCount), Error,
                     "Floating point overflow");
}

// Counts far beyond any fleet's: from zero the sum climbs some fifty binades, until p falls
// below half its ulp and no longer moves it.
TEST(PowerSum, ClimbsUntilTheSumStops) {
    const Extended p = 0x1.23456789abcdefp-3L;
    const double stopped = AddRepeated(0, p, std::int64_t(1) << 62);
    EXPECT_GT(stopped, 0x1p50);
    EXPECT_EQ(Bits(AddRepeatedLoop(stopped, p, 1)), Bits(stopped));
    EXPECT_EQ(Bits(AddRepeated(0, p, std::int64_t(1) << 61)), Bits(stopped));
}
