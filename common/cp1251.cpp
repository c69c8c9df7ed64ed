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

// The character of the UTF-8 sequence at `at` (RFC 3629: no overlong forms, no surrogates,
// nothing past U+10FFFF), moving `at` past it; U+FFFD for a byte that begins no whole character,
// which alone is passed over. Decoded here rather than by iconv: a fleet file converts every one
// of its cells, and iconv's set-up for each would cost more than the file's reading.
char32_t NextCodePoint(std::string_view utf8, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
    const unsigned char lead = byte(at);
    int length = 0;
    char32_t c = 0, least = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07, least = 0x10000;
    }
    if (length == 0 || utf8.size() - at < std::size_t(length)) {
        ++at;
        return 0xFFFD;
    }
    for (int i = 1; i < length; ++i) {
        const unsigned char next = byte(at + std::size_t(i));
        if ((next & 0xC0) != 0x80) {
            ++at;
            return 0xFFFD;
        }
        c = c << 6 | (next & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++at;
        return 0xFFFD;
    }
    at += std::size_t(length);
    return c;
}

struct Tables {
    std::array<std::string, 256> utf8;         // the UTF-8 form of every byte
    std::unordered_map<char32_t, char> cp1251; // the byte of every character there is one for
    std::array<char, 128> cyrillic{};          // the same for U+0400 .. U+047F, 0 for none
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
        for (char32_t c = 0x400; c < 0x480; ++c)
            if (const auto found = t.cp1251.find(c); found != t.cp1251.end())
                t.cyrillic[c - 0x400] = found->second;
        return t;
    }();
    return tables;
}

} // namespace

std::string Cp1251ToUtf8(std::string_view cp1251) {
    std::string out;
    out.reserve(cp1251.size());
    AppendCp1251AsUtf8(cp1251, out);
    return out;
}

void AppendCp1251AsUtf8(std::string_view cp1251, std::string& out) {
    const auto& utf8 = Cp1251Tables().utf8;
    for (const char c : cp1251) {
        if ((c & 0x80) == 0)
            out += c;
        else
            out += utf8[static_cast<unsigned char>(c)];
    }
}

std::size_t AppendUtf8AsCp1251(std::string_view utf8, std::string& out) {
    // ASCII is the same in both; most pasted cells are numbers.
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return (c & 0x80) == 0; })) {
        out += utf8;
        return 0;
    }
    const Tables& tables = Cp1251Tables();
    // Every character gives one byte, and takes one byte of UTF-8 at least.
    const std::size_t start = out.size();
    out.resize(start + utf8.size());
    char* to = out.data() + start;
    std::size_t replaced = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        if (lead < 0x80) {
            *to++ = static_cast<char>(lead);
            ++at;
            continue;
        }
        // The two-byte form of U+0400 .. U+047F, the Cyrillic letters, most of what is not ASCII.
        const auto next = at + 1 < utf8.size() ? static_cast<unsigned char>(utf8[at + 1]) : 0;
        if ((lead == 0xD0 || lead == 0xD1) && (next & 0xC0) == 0x80) {
            const char byte = tables.cyrillic[std::size_t(lead & 1) << 6 | (next & 0x3F)];
            at += 2;
            if (byte != 0) {
                *to++ = byte;
            } else {
                *to++ = '?';
                ++replaced;
            }
            continue;
        }
        const auto found = tables.cp1251.find(NextCodePoint(utf8, at));
        if (found != tables.cp1251.end()) {
            *to++ = found->second;
        } else {
            *to++ = '?';
            ++replaced;
        }
    }
    out.resize(std::size_t(to - out.data()));
    return replaced;
}

Cp1251Text Utf8ToCp1251Replacing(std::string_view utf8) {
    Cp1251Text out;
    out.bytes.reserve(utf8.size());
    out.replaced = AppendUtf8AsCp1251(utf8, out.bytes);
    return out;
}

std::optional<std::string> Utf8ToCp1251(std::string_view utf8) {
    Cp1251Text text = Utf8ToCp1251Replacing(utf8);
    if (text.replaced != 0)
        return std::nullopt;
    return std::move(text.bytes);
}

} // namespace kel
