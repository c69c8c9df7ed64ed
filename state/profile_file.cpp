#include "state/profile_file.h"

#include "common/str.h"

#include <algorithm>
#include <optional>

namespace kel {

namespace {

// Line text is [begin, end); its terminator (CR LF, LF or CR, or none at the end of the file)
// runs to next.
struct Line {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t next = 0;
};

Line LineAt(std::string_view text, std::size_t begin) {
    std::size_t end = text.find_first_of("\r\n", begin);
    if (end == std::string_view::npos)
        return {begin, text.size(), text.size()};
    const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
    return {begin, end, end + (crlf ? 2 : 1)};
}

// Space, tab and vertical tab: the blanks the file's own texts lose at both ends.
constexpr std::string_view kBlanks = " \t\v";

std::string_view TrimLeftBlanks(std::string_view s) {
    s.remove_prefix(std::min(s.find_first_not_of(kBlanks), s.size()));
    return s;
}

std::string_view TrimBlanks(std::string_view s) {
    s = TrimLeftBlanks(s);
    return s.substr(0, s.find_last_not_of(kBlanks) + 1);
}

// Section and key arguments lose spaces only: a tab in them is part of the name.
std::string TrimmedArg(std::string_view s) {
    std::string out;
    AssignTrimmed(s, out);
    return out;
}

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

// Where section/key stand in the file. Only the first section of the name counts, and in it
// only the first line of the key.
struct Match {
    std::optional<Line> header;
    std::optional<Line> lastKey; // the section's last key line
    std::optional<Line> key;
    std::size_t equals = 0; // offset of the '=' of the key line
};

Match Find(std::string_view text, std::string_view section, std::string_view key) {
    Match m;
    for (std::size_t pos = 0; pos < text.size();) {
        const Line line = LineAt(text, pos);
        pos = line.next;
        const std::string_view s = TrimLeftBlanks(text.substr(line.begin, line.end - line.begin));
        if (s.empty() || s[0] == ';')
            continue;
        if (s[0] == '[') {
            if (m.header)
                break;
            if (EqualNoCase(TrimBlanks(s.substr(1, s.find(']') - 1)), section))
                m.header = line;
            continue;
        }
        if (!m.header)
            continue;
        m.lastKey = line;
        const std::size_t equals = s.find('=');
        if (m.key || equals == std::string_view::npos)
            continue;
        if (EqualNoCase(TrimBlanks(s.substr(0, equals)), key)) {
            m.key = line;
            m.equals = line.end - s.size() + equals;
        }
    }
    return m;
}

std::string_view StripQuotes(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

} // namespace

std::string ProfileGetString(std::string_view text, std::string_view section, std::string_view key,
                             std::string_view def) {
    const Match m = Find(text, TrimmedArg(section), TrimmedArg(key));
    std::string out;
    if (m.key) {
        out = StripQuotes(TrimBlanks(text.substr(m.equals + 1, m.key->end - m.equals - 1)));
    } else {
        out = def;
        TrimRightSp(out);
    }
    if (out.size() >= kProfileBufferSize)
        out.resize(kProfileBufferSize - 1);
    return out;
}

std::string ProfileSetString(std::string_view text, std::string_view section, std::string_view key,
                             std::string_view value) {
    const std::string sectionName = TrimmedArg(section);
    const std::string keyName = TrimmedArg(key);
    const Match m = Find(text, sectionName, keyName);
    std::string out;
    if (m.key) {
        // The key keeps its spelling in the file; the rewritten line ends in CR LF.
        out.append(text.substr(0, m.equals + 1)).append(value).append("\r\n");
        out.append(text.substr(m.key->next));
        return out;
    }
    const std::string entry = keyName + "=" + std::string(value) + "\r\n";
    if (m.header) {
        const Line& after = m.lastKey ? *m.lastKey : *m.header;
        out.append(text.substr(0, after.next));
        if (after.next == after.end)
            out.append("\r\n"); // the file's last line, without a line break
        out.append(entry).append(text.substr(after.next));
        return out;
    }
    out.assign(text);
    if (!out.empty() && out.back() != '\n' && out.back() != '\r')
        out.append("\r\n");
    out.append("[").append(sectionName).append("]\r\n").append(entry);
    return out;
}

} // namespace kel
