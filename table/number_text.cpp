#include "table/number_text.h"

#include "common/error.h"
#include "common/str.h"
#include "table/literals.h"

#include <algorithm>

namespace kel {

namespace {

constexpr std::string_view kNoBreakSpace = "\u00A0";
constexpr std::string_view kNarrowNoBreakSpace = "\u202F";
constexpr std::string_view kMinusSign = "\u2212";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::size_t DigitsFrom(std::string_view s, std::size_t at) {
    std::size_t end = at;
    while (end < s.size() && IsDigit(s[end]))
        ++end;
    return end - at;
}

// Whether `s` holds `part` at `at`. By hand: separators are a byte or three, and memcmp costs
// more than comparing them.
bool HasAt(std::string_view s, std::size_t at, std::string_view part) {
    if (part.empty() || at > s.size() || s.size() - at < part.size())
        return false;
    for (std::size_t i = 0; i < part.size(); ++i)
        if (s[at + i] != part[i])
            return false;
    return true;
}

bool Same(std::string_view a, std::string_view b) {
    return a.size() == b.size() && HasAt(a, 0, b);
}

bool IsSpaceLike(std::string_view sep) {
    return Same(sep, " ") || Same(sep, kNoBreakSpace) || Same(sep, kNarrowNoBreakSpace);
}

// The length of the blank at `at` that may stand around a number: a space or a no-break space.
std::size_t BlankAt(std::string_view s, std::size_t at) {
    if (at < s.size() && s[at] == ' ')
        return 1;
    for (const std::string_view blank : {kNoBreakSpace, kNarrowNoBreakSpace})
        if (HasAt(s, at, blank))
            return blank.size();
    return 0;
}

// The length of the blank that ends s[0, end), 0 when there is none.
std::size_t BlankBefore(std::string_view s, std::size_t end) {
    if (end > 0 && s[end - 1] == ' ')
        return 1;
    for (const std::string_view blank : {kNoBreakSpace, kNarrowNoBreakSpace})
        if (end >= blank.size() && HasAt(s, end - blank.size(), blank))
            return blank.size();
    return 0;
}

// The length of the locale's group separator at `at`, 0 when there is none. A locale that
// groups with a space is written with any of the three spaces, as keyboards and programs differ.
// What the grammar asks of a locale, looked at once for each text.
struct Grouping {
    std::string_view group; // empty: the locale does not group
    bool spaceLike = false;
    explicit Grouping(const NumberSeparators& locale) {
        if (!locale.group.empty() && !Same(locale.group, locale.decimal)) {
            group = locale.group;
            spaceLike = IsSpaceLike(group);
        }
    }
};

std::size_t GroupSeparatorAt(std::string_view s, std::size_t at, const Grouping& grouping) {
    if (grouping.spaceLike)
        return BlankAt(s, at);
    return HasAt(s, at, grouping.group) ? grouping.group.size() : 0;
}

bool IsPoint(std::string_view decimal) {
    return decimal.size() == 1 && decimal[0] == '.';
}

// The length of a sign at `at` ('+', '-' or the minus sign), 0 when there is none.
std::size_t SignAt(std::string_view s, std::size_t at, std::string& out) {
    if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
        out += s[at];
        return 1;
    }
    if (HasAt(s, at, kMinusSign)) {
        out += '-';
        return kMinusSign.size();
    }
    return 0;
}

// The number `s` (nothing around it) in the locale's grammar, in the table's form: [sign]
// digits, in groups of three after a first group of one to three when grouped, [decimal
// separator [digits]], [E|e [sign] digits], with a digit before or after the decimal separator.
std::optional<std::string> LocaleNumber(std::string_view s, const NumberSeparators& locale) {
    const Grouping grouping(locale);
    std::string out;
    out.reserve(s.size());
    std::size_t at = SignAt(s, 0, out);
    std::size_t run = DigitsFrom(s, at);
    const std::size_t firstGroup = run;
    std::size_t digits = run;
    for (;;) {
        out += s.substr(at, run);
        at += run;
        const std::size_t sep = run > 0 ? GroupSeparatorAt(s, at, grouping) : 0;
        if (sep == 0)
            break;
        run = DigitsFrom(s, at + sep);
        if (firstGroup > 3 || run != 3)
            return std::nullopt;
        at += sep;
    }
    if (HasAt(s, at, locale.decimal)) {
        at += locale.decimal.size();
        run = DigitsFrom(s, at);
        out += '.';
        out += s.substr(at, run);
        at += run;
        digits += run;
    }
    if (digits == 0)
        return std::nullopt;
    if (at < s.size() && (s[at] == 'E' || s[at] == 'e')) {
        out += s[at++];
        at += SignAt(s, at, out);
        run = DigitsFrom(s, at);
        if (run == 0)
            return std::nullopt;
        out += s.substr(at, run);
        at += run;
    }
    if (at != s.size())
        return std::nullopt;
    return out;
}

} // namespace

const NumberSeparators& DecimalCommaSeparators() {
    static const NumberSeparators separators{",", "\u00A0"};
    return separators;
}

RealReading ReadReal(std::string_view text) {
    const std::string_view s = TrimmedSp(text);
    RealReading reading;
    try {
        const std::optional<double> value = ParseRealLiteral(s);
        if (!value)
            return reading;
        reading.kind = RealReading::kValue;
        reading.value = *value;
    } catch (const Error&) {
        reading.kind = RealReading::kTooLarge;
    }
    bool nonZero = false;
    for (std::size_t i = 0; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i) {
        reading.hasDigits = reading.hasDigits || IsDigit(s[i]);
        nonZero = nonZero || (s[i] >= '1' && s[i] <= '9');
    }
    if (reading.kind == RealReading::kValue && reading.value == 0 && nonZero)
        reading.kind = RealReading::kTooSmall;
    return reading;
}

bool ReadsAsNumber(std::string_view text) {
    const std::string_view s = TrimmedSp(text);
    if (ParseIntLiteral(s))
        return true;
    try {
        return ParseRealLiteral(s).has_value();
    } catch (const Error&) {
        return true; // beyond the range of a double, and still a number
    }
}

namespace {

// Whether the locale's grammar can only give back the text itself, or nothing: it holds no
// space, no byte outside ASCII, no group separator and no decimal separator other than '.'. Most
// cells of a paste are such numbers or words.
bool StaysInLocale(std::string_view text, const NumberSeparators& locale) {
    const char group = locale.group.empty() ? '\0' : locale.group.front();
    const char decimal =
        locale.decimal.empty() || IsPoint(locale.decimal) ? '\0' : locale.decimal.front();
    return std::none_of(text.begin(), text.end(), [&](char c) {
        return c == ' ' || (c & 0x80) != 0 || (c == group && c != '\0') ||
               (c == decimal && c != '\0');
    });
}

} // namespace

std::optional<std::string> FromLocaleForm(std::string_view text, const NumberSeparators& locale) {
    if (StaysInLocale(text, locale))
        return std::nullopt;
    // Plain spaces around the number stay, no-break ones go.
    std::size_t first = 0, last = text.size(), leadSpaces = 0, trailSpaces = 0;
    while (const std::size_t n = BlankAt(text, first)) {
        leadSpaces += n == 1 ? 1 : 0;
        first += n;
    }
    while (last > first) {
        const std::size_t n = BlankBefore(text, last);
        if (n == 0)
            break;
        trailSpaces += n == 1 ? 1 : 0;
        last -= n;
    }
    if (first >= last)
        return std::nullopt;
    if (IsPoint(locale.decimal) && ReadsAsNumber(text))
        return std::nullopt;
    std::optional<std::string> number = LocaleNumber(text.substr(first, last - first), locale);
    if (!number)
        return std::nullopt;
    if (leadSpaces + trailSpaces > 0) {
        number->insert(0, leadSpaces, ' ');
        number->append(trailSpaces, ' ');
    }
    if (Same(*number, text))
        return std::nullopt;
    return number;
}

std::string ToLocaleForm(std::string_view text, const NumberSeparators& locale) {
    const std::size_t point = text.find('.');
    if (IsPoint(locale.decimal) || point == std::string_view::npos || !ReadsAsNumber(text))
        return std::string(text);
    std::string local(text);
    local.replace(point, 1, locale.decimal);
    if (FromLocaleForm(local, locale).value_or(local) != text)
        return std::string(text);
    return local;
}

RealReading ReadRealInLocale(std::string_view text, const NumberSeparators& locale) {
    const std::optional<std::string> converted = FromLocaleForm(text, locale);
    return ReadReal(converted ? std::string_view(*converted) : text);
}

} // namespace kel
