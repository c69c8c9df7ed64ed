// Any text: ParseIntLiteral accepts exactly the integer literals and gives their value.
#include "fuzz/literal_oracle.h"
#include "table/literals.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kel::fuzz::kMaxOracleText)
        return -1;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    kel::fuzz::Check(kel::ParseIntLiteral(text) == kel::fuzz::OracleInt(text),
                     "ParseIntLiteral differs from the grammar", text);
    return 0;
}
