// Any text: ParseRealLiteral accepts exactly the real literals, gives their value to within the
// double rounding of an extended-precision conversion (and exactly the C library's extended
// value rounded to double, whatever shortcut it takes), and overflows where a double does.
#include "common/error.h"
#include "fuzz/literal_oracle.h"
#include "table/literals.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>
#include <string_view>

namespace {

using namespace kel::fuzz;

// The value as the C library converts it in extended precision, rounded once more to double:
// every shortcut of the reader must land on exactly this.
double ExtendedThenDouble(std::string_view text) {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
    const std::string s(text);
    return static_cast<double>(strtold_l(s.c_str(), nullptr, c));
}

bool SameOrNeighbour(double got, double want) {
    return got == want || std::nextafter(want, got) == got;
}

// Whether the literal, or the leading run of digits converted before the rest is looked at,
// lands in extended precision on the halfway point between the largest double and 2^1024 and
// from there rounds to infinity: an overflow that rounding straight to double does not see.
bool OverflowsThroughExtended(std::string_view text, const RealOutcome& want) {
    std::string_view rest = text.substr(std::min(text.find_first_not_of(' '), text.size()));
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-'))
        rest.remove_prefix(1);
    const std::string_view run = rest.substr(0, rest.find_first_not_of("0123456789"));
    if (!run.empty() && std::isinf(ExtendedThenDouble(run)))
        return true;
    return std::holds_alternative<double>(want) && std::isinf(ExtendedThenDouble(text));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxOracleText)
        return -1;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const RealOutcome want = OracleReal(text);
    std::optional<double> got;
    try {
        got = kel::ParseRealLiteral(text);
    } catch (const kel::Error& e) {
        Check(std::strcmp(e.what(), kel::kFloatOverflow) == 0, "unexpected message", text);
        Check(std::holds_alternative<RealOverflow>(want) || OverflowsThroughExtended(text, want),
              "overflow where a double holds", text);
        return 0;
    }
    if (std::holds_alternative<std::nullopt_t>(want)) {
        Check(!got, "a literal outside the grammar", text);
    } else if (std::holds_alternative<RealOverflow>(want)) {
        Check(false, "no overflow", text);
    } else if (std::holds_alternative<RealUnderflow>(want)) {
        Check(got && std::abs(*got) <= DBL_MIN, "an underflow that kept its size", text);
    } else {
        Check(got.has_value(), "a literal refused", text);
        Check(SameOrNeighbour(*got, std::get<double>(want)), "a wrong value", text);
        Check(*got == ExtendedThenDouble(text), "not the double of the extended value", text);
    }
    return 0;
}
