// Any settings file and any section, key and value the format can hold: what is written reads
// back the same, in memory and through the file; every other entry of the file reads as before;
// every line of the file but the rewritten one is kept. Integers read back as written, and any
// stored text reads as the integer literal it is, or as the default.
#include "fuzz/literal_oracle.h"
#include "state/ini_file.h"
#include "state/profile_file.h"
#include "test_support/temp_dir.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using namespace kel;
using kel::fuzz::Check;

constexpr std::string_view kBlanks = " \t\v";

std::string Trim(std::string_view s, std::string_view chars = kBlanks) {
    const auto first = s.find_first_not_of(chars);
    if (first == std::string_view::npos)
        return {};
    return std::string(s.substr(first, s.find_last_not_of(chars) - first + 1));
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        lines.emplace_back(text.substr(start, end - start));
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return lines;
}

// One line of the file as a reader classes it.
struct Line {
    enum Kind { Other, Header, Entry } kind = Other;
    std::string name; // of the section or the key
    std::string value;
};

Line Classify(const std::string& raw) {
    const std::string line = Trim(raw);
    if (line.empty() || line[0] == ';')
        return {};
    if (line[0] == '[')
        return {Line::Header, Trim(line.substr(1, line.find(']') - 1)), ""};
    const auto equals = line.find('=');
    if (equals == std::string::npos)
        return {};
    return {Line::Entry, Trim(line.substr(0, equals)), Trim(line.substr(equals + 1))};
}

// Every (section, key) that a line of the file names, as a reader sees the names.
std::vector<std::pair<std::string, std::string>> Entries(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> entries;
    std::optional<std::string> section;
    for (const std::string& raw : SplitLines(text)) {
        const Line line = Classify(raw);
        if (line.kind == Line::Header)
            section = line.name;
        else if (line.kind == Line::Entry && section)
            entries.emplace_back(*section, line.name);
    }
    return entries;
}

// The value a reader finds: the first line of the key in the first section of the name, less
// one pair of outer quotes, cut to what the buffer holds; otherwise the default less its
// trailing spaces.
std::string ModelGet(std::string_view text, std::string_view section, std::string_view key,
                     std::string_view def) {
    const std::string s = Lower(Trim(section, " "));
    const std::string k = Lower(Trim(key, " "));
    std::string value = std::string(def.substr(0, def.find_last_not_of(' ') + 1));
    bool inSection = false;
    if (text.starts_with("\xEF\xBB\xBF")) // a text editor's byte-order mark is passed over
        text.remove_prefix(3);
    for (const std::string& raw : SplitLines(text)) {
        const Line line = Classify(raw);
        if (line.kind == Line::Header) {
            if (inSection)
                break;
            inSection = Lower(line.name) == s;
        } else if (line.kind == Line::Entry && inSection && Lower(line.name) == k) {
            value = line.value;
            if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') &&
                value.back() == value[0])
                value = value.substr(1, value.size() - 2);
            break;
        }
    }
    return value.substr(0, kProfileBufferSize - 1);
}

// Made into a name the format can hold: one line, no blanks at its ends, no character that would
// end it or make the line something else.
std::string AsName(std::string s, std::string_view forbidden, std::string_view badStart) {
    std::erase_if(s, [&](char c) {
        return c == '\r' || c == '\n' || c == '\0' || forbidden.find(c) != std::string_view::npos;
    });
    s = Trim(s);
    while (!s.empty() && badStart.find(s[0]) != std::string_view::npos)
        s = Trim(s.substr(1));
    return s;
}

std::string AsValue(std::string s) {
    std::erase_if(s, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
    s = Trim(s).substr(0, kProfileBufferSize - 1);
    // A pair of outer quotes is taken off by the reader.
    if (s.size() >= 2 && (s[0] == '"' || s[0] == '\'') && s.back() == s[0])
        s.back() = 'q';
    return s;
}

bool IsSubsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    std::size_t i = 0;
    for (const std::string& line : whole)
        if (i < part.size() && part[i] == line)
            ++i;
    return i == part.size();
}

// The lines of `before` without the one of the entry written, still in order in `after`.
bool KeepsOtherLines(std::string_view before, std::string_view after) {
    const std::vector<std::string> old = SplitLines(before);
    const std::vector<std::string> now = SplitLines(after);
    if (IsSubsequence(old, now))
        return true;
    for (std::size_t skip = 0; skip < old.size(); ++skip) {
        std::vector<std::string> rest = old;
        rest.erase(rest.begin() + std::ptrdiff_t(skip));
        if (IsSubsequence(rest, now))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string section = AsName(in.ConsumeRandomLengthString(24), "]", "");
    const std::string key = AsName(in.ConsumeRandomLengthString(24), "=", ";[");
    const std::string value = AsValue(in.ConsumeRandomLengthString(2100));
    const std::int32_t number = in.ConsumeIntegral<std::int32_t>();
    const std::string text = in.ConsumeRemainingBytesAsString();
    if (key.empty())
        return -1;

    std::string written = text;
    ProfileSetString(written, section, key, value);
    Check(ProfileGetString(written, section, key, "default") == value, "read back", text);
    Check(ProfileGetString(written, Lower(section), Lower(key), "default") == value,
          "read back in another case", text);
    Check(KeepsOtherLines(text, written), "another line lost", text);
    std::vector<std::pair<std::string, std::string>> others = Entries(text);
    others.emplace_back(section + "x", key);
    others.emplace_back(section, key + "x");
    others.emplace_back(section, key);
    for (const auto& [s, k] : others) {
        const std::string before = ProfileGetString(text, s, k, "\x01 ");
        Check(before == ModelGet(text, s, k, "\x01 "), "a value read wrongly", text);
        if (Lower(s) == Lower(section) && Lower(k) == Lower(key))
            continue;
        Check(ProfileGetString(written, s, k, "\x01 ") == before, "another entry changed", text);
    }

    const std::string path = kel::test::ScratchDir().Path() + "wKelmarund.ini";
    kel::test::WriteBytes(path, text);
    const std::string stored = ProfileGetString(text, section, key, "");
    std::string digits = stored;
    if (digits.size() > 2 && (digits.starts_with("0x") || digits.starts_with("0X")))
        digits.replace(0, 2, "$");
    Check(IniReadInt(path, section, key, 77) == kel::fuzz::OracleInt(digits).value_or(77),
          "IniReadInt of the stored text", text);
    IniWriteStr(path, section, key, value);
    Check(kel::test::ReadBytes(path) == written, "the file differs from the edit", text);
    std::string back;
    IniReadStr(path, section, key, "default", back);
    Check(back == value, "IniReadStr", text);
    IniWriteInt(path, section, key, number);
    Check(IniReadInt(path, section, key, 77) == number, "IniReadInt", text);

    // Several writes in one save, each finding what the ones before it made.
    kel::test::WriteBytes(path, text);
    std::string several = text;
    {
        IniEdit edit(path);
        const std::pair<std::string, std::string> names[] = {
            {section, key}, {section + "2", key}, {Lower(section), key + "2"}, {section, key}};
        for (const auto& [s, k] : names) {
            const std::string v = value + std::to_string(several.size() % 10);
            edit.WriteStr(s, k, v);
            ProfileSetString(several, s, k, v);
        }
        FileCommit commit(DirectoryOf(path));
        edit.Stage(commit);
        commit.Commit();
    }
    Check(kel::test::ReadBytes(path) == several, "several writes differ from the edits", text);
    return 0;
}
