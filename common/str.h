#pragma once
// The space rule of the whole program: trims of code 32 only (tabs and other blanks stay), as
// views for the readers that look at a text in place, and in place for the texts kept. No Qt.

#include <algorithm>
#include <string>
#include <string_view>

namespace kel {

// The part of s without its leading, trailing or surrounding spaces. Inline: the typed reads and
// the blank fill look at every cell of the table through them.
inline std::string_view TrimmedLeftSp(std::string_view s) {
    s.remove_prefix(std::min(s.find_first_not_of(' '), s.size()));
    return s;
}
inline std::string_view TrimmedRightSp(std::string_view s) {
    const auto last = s.find_last_not_of(' ');
    return s.substr(0, last == std::string_view::npos ? 0 : last + 1);
}
inline std::string_view TrimmedSp(std::string_view s) {
    return TrimmedLeftSp(TrimmedRightSp(s));
}
// Empty or spaces only: what the table counts as a blank cell.
inline bool IsBlankSp(std::string_view s) {
    // Most cells hold a text from their first byte on: that byte alone answers.
    for (const char c : s)
        if (c != ' ')
            return false;
    return true;
}

// Equal but for the case of the ASCII letters; other bytes must be the same.
inline bool EqualAsciiNoCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

void TrimRightSp(std::string& s);
void TrimLeftSp(std::string& s);
// Trims the end first, then the start.
void TrimSp(std::string& s);
void AssignTrimmed(std::string_view src, std::string& dest);

} // namespace kel
