#include "common/cp1251.h"

#include "common/error.h"

#include <iconv.h>

#include <array>

namespace kel {

namespace {

// One conversion through glibc's iconv; false when the input cannot be converted whole.
bool Convert(const char* to, const char* from, std::string_view in, std::string& out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw Error(std::string("No text conversion from ") + from + " to " + to);
    out.assign(in.size() * 4 + 4, '\0');
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    const auto rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1) || srcLeft != 0)
        return false;
    out.resize(out.size() - dstLeft);
    return true;
}

} // namespace

std::string Cp1251ToUtf8(std::string_view cp1251) {
    // The UTF-8 form of every byte, asked of iconv once. Byte 0x98 is the one byte without a
    // character in Windows-1251: it shows as U+FFFD.
    static const std::array<std::string, 256> utf8 = [] {
        std::array<std::string, 256> table;
        for (int byte = 0; byte < 256; ++byte) {
            const char c = static_cast<char>(byte);
            if (!Convert("UTF-8", "CP1251", std::string_view(&c, 1), table[std::size_t(byte)]))
                table[std::size_t(byte)] = "\xEF\xBF\xBD";
        }
        return table;
    }();
    std::string out;
    out.reserve(cp1251.size());
    for (const char c : cp1251)
        out += utf8[static_cast<unsigned char>(c)];
    return out;
}

std::optional<std::string> Utf8ToCp1251(std::string_view utf8) {
    std::string out;
    if (!Convert("CP1251", "UTF-8", utf8, out))
        return std::nullopt;
    return out;
}

} // namespace kel
