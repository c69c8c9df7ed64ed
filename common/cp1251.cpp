#include "common/cp1251.h"

#include "common/error.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <unordered_map>

namespace kel {

namespace {

iconv_t Open(const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw Error(WithArgs(kNoTextConversion, {from, to}));
    return cd;
}

// One conversion through glibc's iconv; false when the input cannot be converted whole.
bool Convert(const char* to, const char* from, std::string_view in, std::string& out) {
    iconv_t cd = Open(to, from);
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

char32_t CodePoint(std::string_view utf32le) {
    char32_t c = 0;
    for (std::size_t i = 4; i-- > 0;)
        c = c << 8 | static_cast<unsigned char>(utf32le[i]);
    return c;
}

// The characters of UTF-8 text; a byte that does not begin a character stands for U+FFFD.
std::u32string CodePoints(std::string_view utf8) {
    // Opened once and kept: a paste converts each of its cells on its own.
    static const iconv_t cd = Open("UTF-32LE", "UTF-8");
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out(utf8.size() * 4, '\0'); // at most one character per byte
    char* src = const_cast<char*>(utf8.data());
    std::size_t srcLeft = utf8.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    while (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1) &&
           srcLeft > 0 && dstLeft >= 4) {
        // EILSEQ or EINVAL: an invalid or cut-off sequence. Its first byte is dropped.
        for (const char byte : {'\xFD', '\xFF', '\0', '\0'})
            *dst++ = byte;
        dstLeft -= 4;
        ++src;
        --srcLeft;
    }
    out.resize(out.size() - dstLeft);
    std::u32string chars;
    chars.reserve(out.size() / 4);
    for (std::size_t i = 0; i < out.size(); i += 4)
        chars += CodePoint(std::string_view(out).substr(i, 4));
    return chars;
}

struct Tables {
    std::array<std::string, 256> utf8;         // the UTF-8 form of every byte
    std::unordered_map<char32_t, char> cp1251; // the byte of every character there is one for
};

// Asked of iconv once.
const Tables& Cp1251Tables() {
    static const Tables tables = [] {
        Tables t;
        for (int byte = 0; byte < 256; ++byte) {
            const char c = static_cast<char>(byte);
            std::string& utf8 = t.utf8[std::size_t(byte)];
            if (!Convert("UTF-8", "CP1251", std::string_view(&c, 1), utf8))
                utf8 = "\xC2\x98"; // 0x98, the one byte without a character
            std::string utf32;
            Convert("UTF-32LE", "UTF-8", utf8, utf32);
            t.cp1251.emplace(CodePoint(utf32), c);
        }
        return t;
    }();
    return tables;
}

} // namespace

std::string Cp1251ToUtf8(std::string_view cp1251) {
    const auto& utf8 = Cp1251Tables().utf8;
    std::string out;
    out.reserve(cp1251.size());
    for (const char c : cp1251)
        out += utf8[static_cast<unsigned char>(c)];
    return out;
}

Cp1251Text Utf8ToCp1251Replacing(std::string_view utf8) {
    Cp1251Text out;
    // ASCII is the same in both; most pasted cells are numbers.
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return (c & 0x80) == 0; })) {
        out.bytes = utf8;
        return out;
    }
    const auto& bytes = Cp1251Tables().cp1251;
    out.bytes.reserve(utf8.size());
    for (const char32_t c : CodePoints(utf8)) {
        const auto found = bytes.find(c);
        if (found != bytes.end()) {
            out.bytes += found->second;
        } else {
            out.bytes += '?';
            ++out.replaced;
        }
    }
    return out;
}

std::optional<std::string> Utf8ToCp1251(std::string_view utf8) {
    Cp1251Text text = Utf8ToCp1251Replacing(utf8);
    if (text.replaced != 0)
        return std::nullopt;
    return std::move(text.bytes);
}

} // namespace kel
