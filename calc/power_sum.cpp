#include "calc/power_sum.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

namespace kel {

namespace {

double Step(double sum, Extended p) {
    return ToDouble(Extended(sum) + p);
}

// |x| = significand·2^exponent, the significand an integer as the format stores it. Read off
// the bits: the library's frexp, ldexp and conversions to integer cost more than the rest of a
// run of additions.
struct Parts {
    std::uint64_t significand;
    int exponent;
};

// 52 fraction bits below an implicit leading bit; subnormals have none and the exponent of the
// smallest normals.
Parts DoubleParts(double x) {
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const int biased = static_cast<int>(bits >> 52) & 0x7ff;
    const std::uint64_t fraction = bits & ((std::uint64_t(1) << 52) - 1);
    if (biased == 0)
        return {fraction, -1074};
    return {fraction | (std::uint64_t(1) << 52), biased - 1075};
}

// The 80-bit format: a 64-bit significand with its leading bit, then the sign and a 15-bit
// exponent biased by 16383 (0 for denormals, which share the exponent of the smallest normals).
Parts ExtendedParts(Extended x) {
    std::uint64_t significand = 0;
    std::uint16_t signAndExponent = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&x);
    std::memcpy(&significand, bytes, sizeof significand);
    std::memcpy(&signAndExponent, bytes + sizeof significand, sizeof signAndExponent);
    const int biased = signAndExponent & 0x7fff;
    return {significand, std::max(biased, 1) - 16383 - 63};
}

bool IsNonFinite(std::uint64_t doubleBits) {
    return ((doubleBits >> 52) & 0x7ff) == 0x7ff;
}

// The product added, read once for a whole run of additions and off its bits: the x87 tests of
// an extended value cost more than the integer work of a binade.
struct Product {
    Parts parts;
    bool negative;
    bool finite; // an exponent field of all ones is an infinity or a NaN

    explicit Product(Extended p) : parts(ExtendedParts(p)) {
        std::uint16_t signAndExponent = 0;
        std::memcpy(&signAndExponent,
                    reinterpret_cast<const unsigned char*>(&p) + sizeof(std::uint64_t),
                    sizeof signAndExponent);
        negative = (signAndExponent & 0x8000) != 0;
        finite = (signAndExponent & 0x7fff) != 0x7fff;
    }
};

// m / 2^shift rounded to the nearest integer, ties to even; shift >= 1.
std::uint64_t ShiftRounded(std::uint64_t m, int shift) {
    if (shift > 64)
        return 0; // below a half
    if (shift == 64)
        return m > (std::uint64_t(1) << 63) ? 1 : 0; // exactly a half goes to the even 0
    // The rest rounds up when rest + half - 1 + (quotient odd) reaches 2^shift; that sum stays
    // below 2^64 for every shift up to 63.
    const std::uint64_t quotient = m >> shift;
    const std::uint64_t rest = m & ((std::uint64_t(1) << shift) - 1);
    const std::uint64_t half = std::uint64_t(1) << (shift - 1);
    return quotient + ((rest + (half - 1) + (quotient & 1)) >> shift);
}

// k·u, u = 2^ulpExp, put together from its bits: k < 2^53 carries its leading bit into the
// exponent field, and 2^53 moves the sum on to the next binade's first value. Beyond the largest
// double it is "Floating point overflow".
double SumOf(int ulpExp, std::int64_t k, bool negative) {
    const std::uint64_t magnitude =
        (static_cast<std::uint64_t>(ulpExp + 1074) << 52) + static_cast<std::uint64_t>(k);
    if (IsNonFinite(magnitude))
        throw Error(kFloatOverflow);
    return std::bit_cast<double>(magnitude | (negative ? std::uint64_t(1) << 63 : 0));
}

// The additions that start and end inside one binade of |sum| (2^e <= |sum| < 2^(e+1)).
// There |sum| = k·u, u being the double's ulp, and the extended format's ulp is U = u / R with
// R = 2^ratioExp (2^11 for normal doubles, more below them, where u stays 2^-1074). As k·R is
// even, rounding sum + p to extended gives sum + round(p / U)·U whatever k is; write
// round(p / U) = q·R + r with 0 <= r < R. Rounding that to double moves k by q, plus 1 when r is
// above R / 2, plus 1 on the tie r = R / 2 when k + q is odd (ties go to even). So the step in k
// depends on k only through its parity, and a tie always leaves k even: from the second addition
// on, the step is the same every time, and runs of additions are one multiplication.
// Worked in magnitudes: p is taken with the sign of the sum, so a positive step grows |sum|.
class Binade {
  public:
    // None for a zero or non-finite sum or p, and when |p| may reach half the binade's width:
    // then the additions leave the binade at once and go one at a time.
    static std::optional<Binade> Of(double sum, const Product& p) {
        const auto bits = std::bit_cast<std::uint64_t>(sum);
        if ((bits << 1) == 0 || IsNonFinite(bits) || !p.finite)
            return std::nullopt;
        const Parts s = DoubleParts(sum);
        const int e = s.exponent + std::bit_width(s.significand) - 1;
        // U = 2^(e - 63), and |p| < 2^(p.parts.exponent + 64): a shift of 2 or more keeps |p|
        // below 2^(e - 1) and |m| below 2^62.
        const int shift = e - 63 - p.parts.exponent;
        if (shift < 2)
            return std::nullopt;

        Binade b;
        b.negative_ = (bits >> 63) != 0;
        b.ulpExp_ = s.exponent;
        b.kLow_ = std::int64_t(1) << (e - b.ulpExp_);
        b.ratioExp_ = b.ulpExp_ - e + 63;
        const auto mAbs = static_cast<std::int64_t>(ShiftRounded(p.parts.significand, shift));
        const std::int64_t m = p.negative != b.negative_ ? -mAbs : mAbs;
        b.q_ = m >> b.ratioExp_;
        b.r_ = static_cast<std::uint64_t>(m) & (b.Ratio() - 1);

        // sum + p must lie inside the binade for the extended rounding to use U. As p differs
        // from m·U by at most U / 2, (k + q)·R + r in [2^63 + 1, 2^64 - 2] makes sure of it.
        const std::int64_t lowT = b.kLow_ + (b.r_ == 0 ? 1 : 0);
        const std::int64_t highT = 2 * b.kLow_ - 1 - (b.r_ == b.Ratio() - 1 ? 1 : 0);
        b.kMin_ = lowT - b.q_;
        b.kMax_ = highT - b.q_;
        return b;
    }

    std::int64_t K(double sum) const {
        return static_cast<std::int64_t>(DoubleParts(sum).significand);
    }
    // Whether k·u lies in the binade, not on the next one's first value.
    bool Inside(std::int64_t k) const { return k >= kLow_ && k < 2 * kLow_; }
    // Whether the addition to k·u stays inside the binade.
    bool Holds(std::int64_t k) const { return k >= kMin_ && k <= kMax_; }
    std::int64_t Increment(std::int64_t k) const {
        const std::uint64_t half = Ratio() / 2;
        const bool up = r_ > half || (r_ == half && ((k + q_) & 1) != 0);
        return q_ + (up ? 1 : 0);
    }
    // How many steps of `increment` from k stay inside the binade, at most `limit`.
    std::int64_t RunLength(std::int64_t k, std::int64_t increment, std::int64_t limit) const {
        const std::int64_t room =
            increment > 0 ? (kMax_ - k) / increment + 1 : (k - kMin_) / -increment + 1;
        return std::min(room, limit);
    }
    // k may be the next binade's first value 2^(e+1), which overflows above the largest binade.
    double Sum(std::int64_t k) const { return SumOf(ulpExp_, k, negative_); }

  private:
    std::uint64_t Ratio() const { return std::uint64_t(1) << ratioExp_; }

    bool negative_ = false;
    int ulpExp_ = 0;
    std::int64_t kLow_ = 0; // 2^e / u
    int ratioExp_ = 0;
    std::int64_t q_ = 0;
    std::uint64_t r_ = 0;
    std::int64_t kMin_ = 0;
    std::int64_t kMax_ = 0;
};

// p in the units U of one binade after another: significand / 2^shift rounded to the nearest
// (ties to even) and cut down, U doubling from each binade to the next. Kept as the bits down to
// one place below the unit with one more bit below that, set when any lie further below (a
// sticky bit), which halve with a shift by one that keeps the sticky bit: a shift of the
// significand by a varying count costs several instructions more per binade.
class Units {
  public:
    // shift >= 2. There bits_ may reach 2^63, so the first rounding works from the half unit
    // and the sticky bit apart: the half unit rounds up when anything lies below it or the
    // whole units are odd.
    Units(std::uint64_t significand, int shift)
        : bits_(shift > 65 ? significand != 0
                           : (significand >> (shift - 2)) |
                                 ((significand & ((std::uint64_t(1) << (shift - 2)) - 1)) != 0)),
          rounded_(((bits_ >> 1) + ((bits_ | (bits_ >> 2)) & 1)) >> 1) {}

    std::uint64_t Rounded() const { return rounded_; }
    std::uint64_t Whole() const { return bits_ >> 2; }
    // How many times the units may double with the whole units staying at 2^11 or more (the
    // bits at 2^13, as the halving never drops below a plain shift): then p is at least one ulp
    // of the double in each of those binades, and moves its sum.
    int DoublingsAbove2Pow11() const { return static_cast<int>(std::bit_width(bits_ >> 13)); }
    Units Doubled() const {
        Units next = *this;
        next.Double();
        return next;
    }
    void Double() {
        bits_ = (bits_ >> 1) | (bits_ & 1);
        // The same rounding in one addition: 1 and the whole units' parity carry into the
        // units exactly when the half unit rounds up. bits_ is now below 2^63.
        rounded_ = (bits_ + 1 + ((bits_ >> 2) & 1)) >> 2;
    }

  private:
    std::uint64_t bits_; // floor(significand / 2^(shift - 2)), its lowest bit or-ed with the rest
    std::uint64_t rounded_;
};

// Whether `count` (> 0) steps of `step` (> 0) fit into `room` (>= 0) and one more: a
// multiplication, as a division costs more than the rest of a binade.
bool EndsRun(std::int64_t room, std::int64_t step, std::int64_t count) {
    std::int64_t span = 0;
    return !__builtin_mul_overflow(count - 1, step, &span) && span <= room;
}

// How many steps of `step` (> 0) fit into `room` (>= 0) and one more, at most `limit` (> 0).
std::int64_t RunLength(std::int64_t room, std::int64_t step, std::int64_t limit) {
    return EndsRun(room, step, limit) ? limit : std::min(room / step + 1, limit);
}

// n = quotient·divisor + remainder, 0 <= remainder < divisor.
struct Split {
    std::int64_t quotient;
    std::int64_t remainder;
};

// n >= 0 and divisor > 0: the unsigned division, which needs no sign extension.
Split Divide(std::int64_t n, std::int64_t divisor) {
    const auto un = static_cast<std::uint64_t>(n);
    const auto ud = static_cast<std::uint64_t>(divisor);
    return {static_cast<std::int64_t>(un / ud), static_cast<std::int64_t>(un % ud)};
}

// The additions in steps of `step` (> 0) from an offset to the first offset past `last`: how
// many, and the offset they end at.
struct Run {
    std::int64_t length;
    std::int64_t end;
};

Run RunFrom(std::int64_t offset, std::int64_t last, std::int64_t step) {
    const Split room = Divide(last - offset, step);
    return {room.quotient + 1, last + step - room.remainder};
}

// The same from an offset in [0, step], not past `last`, from the split last = Q·step + R, which
// does not wait for the offset: from 0 the run is Q + 1 steps long, and from an offset above R
// (so at most R + step) one step shorter. Only a comparison waits for the offset, not a division,
// and (Q + 1)·step is last - R + step, not a multiplication.
Run RunFromLow(std::int64_t offset, std::int64_t last, Split split, std::int64_t step) {
    const bool shorter = offset > split.remainder;
    return {split.quotient + (shorter ? 0 : 1),
            offset + (last - split.remainder) + (shorter ? 0 : step)};
}

// The additions that move a normal sum away from zero, with p far below the sum (Binade's
// shift of 2 or more), made binade after binade in integers up to the count: the steps of Binade
// with the state of one binade carried on to the next, and no extended arithmetic even where an
// addition leaves a binade. In the units of a normal binade (u = 2^ulpExp, R = 2^11, U = u / R)
// the sum is k·u with k = 2^52 + offset, 0 <= offset < 2^52, and p = P·U; an addition at the
// binade's top starts from k·R = 2^63 + t, t = offset·R. When k·R + floor(P) < 2^64 the exact sum
// stays below 2^(e+1): extended rounding gives k·R + round(P) (k·R is even), and the double is
// that over R, rounded, perhaps 2^(e+1) itself. Otherwise it is at or above 2^(e+1), where U and
// u are twice as large: the extended sum is k·R/2 + round(P/2) (k·R/2 is even too) in those
// units, and the double that over R, rounded, in the next binade. None for any other sum or p;
// the count must be > 0.
std::optional<double> AddAway(double sum, const Product& p, std::int64_t count) {
    constexpr int kRatioExp = 11;
    constexpr std::uint64_t kRatioMask = (std::uint64_t(1) << kRatioExp) - 1;
    constexpr std::uint64_t kHalfRatio = std::uint64_t(1) << (kRatioExp - 1);
    constexpr std::int64_t kWidth = std::int64_t(1) << 52; // of a binade, in its u
    constexpr std::uint64_t k2Pow63 = std::uint64_t(1) << 63;
    constexpr int kTopUlpExp = 1023 - 52;

    const auto bits = std::bit_cast<std::uint64_t>(sum);
    const int biased = static_cast<int>(bits >> 52) & 0x7ff;
    const bool negative = (bits >> 63) != 0;
    if (biased < 2 || biased == 0x7ff || !p.finite || p.negative != negative)
        return std::nullopt;
    int ulpExp = biased - 1075;
    // Binade's shift, e - 63 - p's exponent, with e = ulpExp + 52; it grows with the binade.
    const int shift = ulpExp - 11 - p.parts.exponent;
    if (shift < 2)
        return std::nullopt;
    auto offset = static_cast<std::int64_t>(bits & (kWidth - 1));
    // p in the binade's U; p over the next binade's U is what its crossing computes.
    Units units(p.parts.significand, shift);
    const auto nextBinade = [&] {
        ++ulpExp;
        units.Double();
    };
    const auto checkRange = [&] {
        if (ulpExp > kTopUlpExp)
            throw Error(kFloatOverflow);
    };
    // From p's rounded units m = q·R + r in the binade: the last offset whose addition stays
    // inside, kMax - 2^52 of Binade ((m + 1) / R is q, and one more where r = R - 1), and the step
    // where there is no tie, m / R rounded.
    const auto lastOf = [](std::uint64_t m) {
        return kWidth - 1 - static_cast<std::int64_t>((m + 1) >> kRatioExp);
    };
    const auto stepOf = [](std::uint64_t m) {
        return static_cast<std::int64_t>((m + kHalfRatio - 1) >> kRatioExp);
    };
    // Whether the addition from `from` leaves the binade upwards: k·R + floor(P) reaches 2^64.
    const auto leaves = [&](std::int64_t from) {
        return (static_cast<std::uint64_t>(from) << kRatioExp) + units.Whole() >= k2Pow63;
    };
    // That addition, landing in the next binade (the units already doubled), from `fromTop`,
    // the offset less 2^52: the offset it leaves there, at most q of that binade. It rounds
    // (k·R/2 - 2^62 + m) / R, k·R/2 - 2^62 being fromTop·R/2, with k·R/2 - 2^62 <= -R/2, so at
    // most q + (r - R/2) / R, and r - R/2 < R/2. The numerator stays far below 2^63, so adding
    // R/2 - 1 and the quotient's parity cannot carry out of it.
    const auto landing = [&](std::int64_t fromTop) {
        const std::uint64_t above =
            (static_cast<std::uint64_t>(fromTop) << (kRatioExp - 1)) + units.Rounded();
        return static_cast<std::int64_t>((above + (kHalfRatio - 1) + ((above >> kRatioExp) & 1)) >>
                                         kRatioExp);
    };
    const auto crossUp = [&](std::int64_t from) {
        nextBinade();
        checkRange();
        return landing(from - kWidth);
    };
    // Binade after binade while the sum comes in across a binade's foot (so at an offset within
    // the step), runs through it without a tie and leaves it at the top, the count going on: the
    // same as the loop below does, which takes over, with nothing changed, at the first binade
    // where any of that fails. A count that ends inside the binade is finished here, as the loop
    // would finish it from the same offset with the same run. Only the tie, the count and the
    // crossing lie between one crossing and the next: the crossings that stay below the top
    // binade's end and keep the step at 1 or more are counted in advance, so neither is checked
    // per binade.
    // Whether m is a multiple of R/2 (about one binade in 1024), which the climb leaves to the
    // loop: there the binade's step may be a tie (r = R/2), and the crossing into the binade
    // may round a tie, as fromTop·R/2 is a multiple of R/2 and the crossing's numerator is R/2
    // modulo R only where m' is one too. Elsewhere adding R/2 rounds it, with no parity to wait
    // for.
    const auto halfMultiple = [](std::uint64_t m) { return (m & (kHalfRatio - 1)) == 0; };
    const auto climb = [&] {
        if (halfMultiple(units.Rounded()))
            return;
        for (int crossings = std::min(kTopUlpExp - ulpExp, units.DoublingsAbove2Pow11());
             crossings > 0; --crossings) {
            const std::uint64_t m = units.Rounded();
            const std::int64_t step = stepOf(m);
            // RunFromLow with last = 2^52 - 1 - g, its end taken from the binade's top.
            const auto g = static_cast<std::int64_t>((m + 1) >> kRatioExp);
            const Split split = Divide(kWidth - 1 - g, step);
            const bool shorter = offset > split.remainder;
            const std::int64_t length = split.quotient + (shorter ? 0 : 1);
            const std::int64_t fromTop = offset - 1 - g - split.remainder + (shorter ? 0 : step);
            if (count <= length) {
                offset += count * step;
                count = 0;
                return;
            }
            // The loop makes the crossing into a binade whose m is such a multiple.
            if (halfMultiple(units.Doubled().Rounded()))
                return;
            // The crossing from the run's end: landing(fromTop) without the parity. It holds
            // where that addition leaves the binade and also where it does not, so no
            // comparison is needed. With d = fromTop·R, an offset past last has d + m >= -1,
            // so where d + floor(P) < 0 the sum rounds onto the top, the next binade's foot.
            // There d = -(floor(P) + 1) with floor(P) odd and m' = round(P/2) = -d/2, or
            // d = -(floor(P) + 2) with m = floor(P) + 1 and m' = -d/2 - 1 (d is a multiple of
            // R): the numerator is 0 or -1, and -1 wraps to 2^64 - 1, which with R/2 added
            // wraps back to R/2 - 1. Both round to the foot, offset 0. A run that ends on the
            // top itself has d = 0: the addition from the foot.
            count -= length + 1;
            nextBinade();
            offset = static_cast<std::int64_t>(
                ((static_cast<std::uint64_t>(fromTop) << (kRatioExp - 1)) + units.Rounded() +
                 kHalfRatio) >>
                kRatioExp);
        }
    };
    while (count > 0) {
        if (offset == kWidth) {
            offset = 0;
            nextBinade();
            checkRange();
        }
        const std::uint64_t m = units.Rounded();
        const auto q = static_cast<std::int64_t>(m >> kRatioExp);
        const std::uint64_t r = m & kRatioMask;
        const std::int64_t last = lastOf(m);
        const auto increment = [&](std::int64_t at) {
            const bool up = r > kHalfRatio || (r == kHalfRatio && ((at + q) & 1) != 0);
            return q + (up ? 1 : 0);
        };
        if (offset <= last && r != kHalfRatio) {
            // No tie: the step is the same from the offset on.
            const std::int64_t step = stepOf(m);
            if (step == 0)
                break; // p no longer moves the sum
            // From an offset within the step, where crossing into the binade leaves it, the run
            // comes from the split of the whole binade, which does not wait for the crossing: no
            // division lies between one binade's crossing and the next. From further up the
            // room is divided, unless a multiplication shows that the count ends the run first.
            if (offset > step && EndsRun(last - offset, step, count)) {
                offset += count * step;
                break;
            }
            const Run run = offset <= step ? RunFromLow(offset, last, Divide(last, step), step)
                                           : RunFrom(offset, last, step);
            if (count <= run.length) {
                offset += count * step;
                break;
            }
            offset = run.end;
            count -= run.length;
            if (offset == kWidth)
                continue;
        } else if (offset <= last) {
            std::int64_t step = increment(offset);
            if (step == 0)
                break; // p no longer moves the sum
            offset += step;
            --count;
            if (count > 0 && offset <= last) {
                step = increment(offset); // the same from here on
                if (step == 0)
                    break;
                const std::int64_t run = RunLength(last - offset, step, count);
                offset += run * step;
                count -= run;
            }
            if (count == 0 || offset == kWidth)
                continue;
        }
        // The addition that may leave the binade.
        --count;
        if (!leaves(offset)) {
            const std::uint64_t t = static_cast<std::uint64_t>(offset) << kRatioExp;
            offset = static_cast<std::int64_t>(ShiftRounded(t + m, kRatioExp));
        } else {
            offset = crossUp(offset);
            climb();
        }
    }
    return SumOf(ulpExp, kWidth + offset, negative);
}

} // namespace

// Runs inside a binade are jumped; the additions that cross a binade's edge, start at zero or
// involve a non-finite value are made one at a time. That makes the cost grow with the number of
// binades the sum passes through, whatever the count.
double AddRepeated(double sum, Extended p, std::int64_t count) {
    const Product product(p);
    // One addition made as it stands; false when p no longer moves the sum.
    const auto step = [&] {
        const double next = Step(sum, p);
        --count;
        const bool moved = std::bit_cast<std::uint64_t>(next) != std::bit_cast<std::uint64_t>(sum);
        sum = next;
        return moved;
    };
    while (count > 0) {
        if (const std::optional<double> away = AddAway(sum, product, count))
            return *away;
        const std::optional<Binade> binade = Binade::Of(sum, product);
        std::int64_t k = binade ? binade->K(sum) : 0;
        if (!binade || !binade->Holds(k)) {
            if (!step())
                return sum;
            continue;
        }
        std::int64_t increment = binade->Increment(k);
        if (increment == 0)
            return sum; // p no longer moves the sum
        k += increment;
        --count;
        if (count > 0 && binade->Holds(k)) {
            increment = binade->Increment(k); // the same from here on
            if (increment == 0) {
                count = 0;
            } else {
                const std::int64_t run = binade->RunLength(k, increment, count);
                k += run * increment;
                count -= run;
            }
        }
        sum = binade->Sum(k);
        // A run that stops short of the count stops at the binade's edge: the next addition
        // crosses it, and is made at once rather than after finding the same binade again.
        if (count > 0 && binade->Inside(k) && !binade->Holds(k) && !step())
            return sum;
    }
    return sum;
}

} // namespace kel
