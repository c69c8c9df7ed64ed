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

bool IsSpaceLike(std::string_view sep) {
    return sep == " " || sep == kNoBreakSpace || sep == kNarrowNoBreakSpace;
}

// The length of the blank at `at` that may stand around a number: a space or a no-break space.
std::size_t BlankAt(std::string_view s, std::size_t at) {
    const std::string_view rest = s.substr(at);
    if (rest.starts_with(' '))
        return 1;
    for (const std::string_view blank : {kNoBreakSpace, kNarrowNoBreakSpace})
        if (rest.starts_with(blank))
            return blank.size();
    return 0;
}

// The length of the locale's group separator at `at`, 0 when there is none. A locale that
// groups with a space is written with any of the three spaces, as keyboards and programs differ.
std::size_t GroupSeparatorAt(std::string_view s, std::size_t at, const NumberSeparators& locale) {
    const std::string_view group = locale.group;
    if (group.empty() || group == locale.decimal)
        return 0;
    if (IsSpaceLike(group))
        return BlankAt(s, at);
    return s.substr(at).starts_with(group) ? group.size() : 0;
}

// The length of a sign at `at` ('+', '-' or the minus sign), 0 when there is none.
std::size_t SignAt(std::string_view s, std::size_t at, std::string& out) {
    if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
        out += s[at];
        return 1;
    }
    if (s.substr(at).starts_with(kMinusSign)) {
        out += '-';
        return kMinusSign.size();
    }
    return 0;
}

// The number `s` (nothing around it) in the locale's grammar, in the table's form: [sign]
// digits, in groups of three after a first group of one to three when grouped, [decimal
// separator [digits]], [E|e [sign] digits], with a digit before or after the decimal separator.
std::optional<std::string> LocaleNumber(std::string_view s, const NumberSeparators& locale) {
    std::string out;
    std::size_t at = SignAt(s, 0, out);
    std::size_t run = DigitsFrom(s, at);
    const std::size_t firstGroup = run;
    std::size_t digits = run;
    for (;;) {
        out += s.substr(at, run);
        at += run;
        const std::size_t sep = run > 0 ? GroupSeparatorAt(s, at, locale) : 0;
        if (sep == 0)
            break;
        run = DigitsFrom(s, at + sep);
        if (firstGroup > 3 || run != 3)
            return std::nullopt;
        at += sep;
    }
    if (!locale.decimal.empty() && s.substr(at).starts_with(locale.decimal)) {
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
    const std::string_view mantissa = s.substr(0, s.find_first_of("eE"));
    reading.hasDigits = mantissa.find_first_of("0123456789") != std::string_view::npos;
    if (reading.kind == RealReading::kValue && reading.value == 0 &&
        mantissa.find_first_of("123456789") != std::string_view::npos)
        reading.kind = RealReading::kTooSmall;
    return reading;
}

bool ReadsAsNumber(std::string_view text) {
    return ParseIntLiteral(TrimmedSp(text)) || ReadReal(text).kind != RealReading::kNotReal;
}

namespace {

// Whether the locale's grammar can only give back the text itself, or nothing: it holds no
// space, no byte outside ASCII, no group separator and no decimal separator other than '.'. Most
// cells of a paste are such numbers or words.
bool StaysInLocale(std::string_view text, const NumberSeparators& locale) {
    const char group = locale.group.empty() ? '\0' : locale.group.front();
    const char decimal =
        locale.decimal.empty() || locale.decimal == "." ? '\0' : locale.decimal.front();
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
    std::size_t first = 0, last = text.size();
    std::string lead, trail;
    while (const std::size_t n = BlankAt(text, first)) {
        if (n == 1)
            lead += ' ';
        first += n;
    }
    for (;;) {
        std::size_t n = 0;
        for (const std::string_view blank :
             {std::string_view(" "), kNoBreakSpace, kNarrowNoBreakSpace})
            if (last >= first + blank.size() &&
                text.substr(last - blank.size(), blank.size()) == blank)
                n = blank.size();
        if (n == 0)
            break;
        if (n == 1)
            trail += ' ';
        last -= n;
    }
    if (first >= last)
        return std::nullopt;
    if (locale.decimal == "." && ReadsAsNumber(text))
        return std::nullopt;
    const std::optional<std::string> number =
        LocaleNumber(text.substr(first, last - first), locale);
    if (!number)
        return std::nullopt;
    std::string converted = lead + *number + trail;
    if (converted == text)
        return std::nullopt;
    return converted;
}

std::string ToLocaleForm(std::string_view text, const NumberSeparators& locale) {
    const std::size_t point = text.find('.');
    if (locale.decimal == "." || point == std::string_view::npos || !ReadsAsNumber(text))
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
