#include "common/cp1251.h"

#include "common/error.h"

#include <iconv.h>

#include <cerrno>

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
    // Byte 0x98 is the one byte without a character in Windows-1251: it shows as U+FFFD.
    std::string out;
    std::string part;
    while (true) {
        const auto hole = cp1251.find('\x98');
        if (!Convert("UTF-8", "CP1251", cp1251.substr(0, hole), part))
            throw Error("Invalid Windows-1251 text");
        out += part;
        if (hole == std::string_view::npos)
            return out;
        out += "\xEF\xBF\xBD";
        cp1251.remove_prefix(hole + 1);
    }
}

std::optional<std::string> Utf8ToCp1251(std::string_view utf8) {
    std::string out;
    if (!Convert("CP1251", "UTF-8", utf8, out))
        return std::nullopt;
    return out;
}

} // namespace kel
