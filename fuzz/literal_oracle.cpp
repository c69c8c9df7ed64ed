/*
 * Works out what an integer or real text must give: a regular expression accepts or refuses the
 * whole text, then from_chars converts the groups it captured. The fuzz targets compare that
 * answer with the program's own reader and stop at a mismatch through Check.
 */
#include "fuzz/literal_oracle.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

namespace kel::fuzz {

namespace {

const std::regex& IntGrammar() {
    static const std::regex re(R"(^ *(?:([+-]?)([0-9]+)|(?:\$|x|X|0x|0X)([0-9A-Fa-f]+))$)");
    return re;
}

const std::regex& RealGrammar() {
    static const std::regex re(R"(^ *([+-]?)([0-9]*)(?:\.([0-9]*))?(?:[eE]([+-]?[0-9]+))?$)");
    return re;
}

// Keeps one zero of an all-zero run. Callers can then bound the length without refusing long zero
// padding: 0000000000007 counts as one digit.
std::string_view StripZeros(std::string_view digits) {
    const auto first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view("0") : digits.substr(first);
}

// The decimal exponent of the first non-zero digit, saturated; only its sign is used.
long long Magnitude(const std::string& intDigits, const std::string& fracDigits,
                    const std::string& exponent) {
    long long exp = 0;
    for (char c : exponent)
        if (c >= '0' && c <= '9')
            exp = std::min(exp * 10 + (c - '0'), 1000000000LL);
    if (!exponent.empty() && exponent[0] == '-')
        exp = -exp;
    // For 0.001e5 the joined digits are 0001 with the first non-zero at index 3, giving 5 + 1 - 3
    // = 3. An all-zero number has no such digit, so this is called only after an out-of-range
    // result.
    const std::string all = intDigits + fracDigits;
    const auto first = all.find_first_not_of('0');
    return exp + static_cast<long long>(intDigits.size()) - static_cast<long long>(first);
}

} // namespace

std::optional<std::int32_t> OracleInt(std::string_view text) {
    std::match_results<std::string_view::const_iterator> m;
    if (!std::regex_match(text.begin(), text.end(), m, IntGrammar()))
        return std::nullopt;
    if (m[2].matched) {
        const std::string digits(StripZeros(std::string_view(&*m[2].first, m[2].length())));
        // Twelve digits fit a long long, so from_chars cannot overflow. The 32-bit range is tested
        // after the sign is applied, which lets -2147483648 in and keeps 2147483648 out.
        if (digits.size() > 12)
            return std::nullopt;
        long long value = 0;
        std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (m[1].length() == 1 && *m[1].first == '-')
            value = -value;
        if (value < INT32_MIN || value > INT32_MAX)
            return std::nullopt;
        return static_cast<std::int32_t>(value);
    }
    const std::string digits(StripZeros(std::string_view(&*m[3].first, m[3].length())));
    // Eight hex digits fill the 32 bits, and the top bit becomes the sign: $FFFFFFFF gives -1.
    if (digits.size() > 8)
        return std::nullopt;
    std::uint32_t value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    return static_cast<std::int32_t>(value);
}

RealOutcome OracleReal(std::string_view text) {
    // The leading digit run is converted first, so one beyond a double's range overflows even
    // when the text is not a literal.
    std::string_view rest = text.substr(std::min(text.find_first_not_of(' '), text.size()));
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-'))
        rest.remove_prefix(1);
    const std::string_view run = rest.substr(0, rest.find_first_not_of("0123456789"));
    if (!run.empty()) {
        double ignored = 0;
        if (std::from_chars(run.data(), run.data() + run.size(), ignored).ec ==
            std::errc::result_out_of_range)
            return RealOverflow{};
    }

    std::match_results<std::string_view::const_iterator> m;
    if (!std::regex_match(text.begin(), text.end(), m, RealGrammar()))
        return std::nullopt;
    const std::string intDigits = m[2].str();
    const std::string fracDigits = m[3].str();
    const std::string exponent = m[4].str();
    // The grammar lets both digit groups be empty, so an empty text, a lone sign or e5 reads as
    // zero.
    if (intDigits.empty() && fracDigits.empty())
        return 0.0;
    // from_chars takes no '+' and no empty exponent sign; give it the plain form.
    std::string plain = (m[1].str() == "-" ? "-" : "") + (intDigits.empty() ? "0" : intDigits) +
                        "." + (fracDigits.empty() ? "0" : fracDigits);
    if (!exponent.empty())
        plain += "e" + exponent;
    double value = 0;
    const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    Check(end == plain.data() + plain.size(), "from_chars stopped early", text);
    // from_chars reports too large and too small alike, so the sign of Magnitude tells them apart:
    // 1e400 gives 401, 1e-400 gives -399.
    if (ec == std::errc::result_out_of_range) {
        if (Magnitude(intDigits, fracDigits, exponent) > 0)
            return RealOverflow{};
        return RealUnderflow{};
    }
    return value;
}

void Check(bool ok, std::string_view what, std::string_view input) {
    if (ok)
        return;
    std::fprintf(stderr, "check failed: %.*s\ninput (%zu bytes): \"", int(what.size()), what.data(),
                 input.size());
    // Quotes, backslashes and bytes outside printable ASCII come out as hex escapes, a line feed
    // as \x0a, so the input can be read back byte for byte.
    for (unsigned char c : input)
        std::fprintf(stderr, c >= 32 && c < 127 && c != '"' && c != '\\' ? "%c" : "\\x%02x", c);
    std::fprintf(stderr, "\"\n");
    std::abort();
}

} // namespace kel::fuzz
