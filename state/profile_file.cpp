#include "state/profile_file.h"

#include "common/str.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace kel {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Of a longer line only this much of its start is kept while reading a file piece by piece.
constexpr std::size_t kLineHead = 4 * 1024 * 1024;
constexpr std::size_t kReadChunk = 1024 * 1024;

std::size_t BomLength(std::string_view text) {
    return text.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0;
}

// Line text is [begin, end); its terminator (CR LF, LF or CR, or none at the end of the file)
// runs to next.
struct Line {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t next = 0;
};

// Where the next CR and the next LF stand: each is searched again only once passed, so a text
// with one kind of line end only is not searched to its end at every line.
class LineEnds {
  public:
    explicit LineEnds(std::string_view text)
        : text_(text), cr_(Find('\r', 0)), lf_(Find('\n', 0)) {}
    std::size_t After(std::size_t pos) {
        if (cr_ < pos)
            cr_ = Find('\r', pos);
        if (lf_ < pos)
            lf_ = Find('\n', pos);
        return std::min(cr_, lf_);
    }

  private:
    std::size_t Find(char c, std::size_t pos) const {
        if (pos >= text_.size()) // an empty text may have no bytes at all to search
            return text_.size();
        const void* hit = std::memchr(text_.data() + pos, c, text_.size() - pos);
        return hit ? std::size_t(static_cast<const char*>(hit) - text_.data()) : text_.size();
    }
    std::string_view text_;
    std::size_t cr_;
    std::size_t lf_;
};

// Space, tab and vertical tab: the blanks the file's own texts lose at both ends.
constexpr std::string_view kBlanks = " \t\v";

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v';
}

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

// Told the file's lines in order, says what each is to the lookup of section/key. Only the
// first section of the name counts, and in it only the first line of the key.
class EntryFinder {
  public:
    enum class Role {
        Other,       // outside the section, blank or a comment
        Header,      // the section's header
        SectionLine, // a line of the section that is no comment: new keys go after the last
        Key,         // the key's line (also a line of the section)
        End,         // the next section began: no later line matters
    };

    EntryFinder(std::string_view section, std::string_view key)
        : section_(TrimmedArg(section)), key_(TrimmedArg(key)) {}

    Role Feed(std::string_view line) {
        const std::string_view s = TrimLeftBlanks(line);
        if (s.empty() || s[0] == ';')
            return Role::Other;
        if (s[0] == '[') {
            if (inSection_)
                return Role::End;
            inSection_ = EqualNoCase(TrimBlanks(s.substr(1, s.find(']') - 1)), section_);
            return inSection_ ? Role::Header : Role::Other;
        }
        if (!inSection_)
            return Role::Other;
        const std::size_t equals = s.find('=');
        if (found_ || equals == std::string_view::npos ||
            !EqualNoCase(TrimBlanks(s.substr(0, equals)), key_))
            return Role::SectionLine;
        found_ = true;
        equals_ = line.size() - s.size() + equals;
        return Role::Key;
    }
    // In the key's line: where its '=' stands.
    std::size_t Equals() const { return equals_; }
    const std::string& Key() const { return key_; }
    const std::string& Section() const { return section_; }

  private:
    std::string section_;
    std::string key_;
    bool inSection_ = false;
    bool found_ = false;
    std::size_t equals_ = 0;
};

// Where section/key stand in the file.
struct Match {
    std::optional<Line> header;
    std::optional<Line> lastKey; // the section's last key line
    std::optional<Line> key;
    std::size_t equals = 0; // offset of the '=' of the key line
};

Match Find(std::string_view text, EntryFinder& finder) {
    Match m;
    LineEnds ends(text);
    for (std::size_t pos = BomLength(text); pos < text.size();) {
        const std::size_t end = ends.After(pos);
        const bool crlf = end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n';
        const Line line{pos, end, std::min(text.size(), end + (crlf ? 2 : 1))};
        pos = line.next;
        switch (finder.Feed(text.substr(line.begin, line.end - line.begin))) {
        case EntryFinder::Role::Other:
            break;
        case EntryFinder::Role::Header:
            m.header = line;
            break;
        case EntryFinder::Role::Key:
            m.key = line;
            m.equals = line.begin + finder.Equals();
            [[fallthrough]];
        case EntryFinder::Role::SectionLine:
            m.lastKey = line;
            break;
        case EntryFinder::Role::End:
            return m;
        }
    }
    return m;
}

std::string_view StripQuotes(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

std::string Capped(std::string out) {
    if (out.size() >= kProfileBufferSize)
        out.resize(kProfileBufferSize - 1);
    return out;
}

std::string ValueOf(std::string_view line, std::size_t equals) {
    return Capped(std::string(StripQuotes(TrimBlanks(line.substr(equals + 1)))));
}

std::string Default(std::string_view def) {
    std::string out(def);
    TrimRightSp(out);
    return Capped(std::move(out));
}

// The lines of a file read piece by piece, each handed over whole up to kLineHead bytes; a
// longer one is cut there and keeps its last non-blank byte behind the cut, which is all that
// decides its value's quotes.
class LineCollector {
  public:
    // Adds bytes of the current line.
    void Add(std::string_view bytes) {
        const std::size_t room = kLineHead - std::min(kLineHead, line_.size());
        line_.append(bytes.substr(0, room));
        if (bytes.size() <= room)
            return;
        const std::string_view cut = bytes.substr(room);
        const auto last = std::find_if_not(cut.rbegin(), cut.rend(), IsBlank);
        if (last != cut.rend())
            lastKept_ = *last;
    }
    // The line as the lookup sees it; the next Add starts a new line.
    std::string_view Take() {
        if (lastKept_)
            line_ += *std::exchange(lastKept_, std::nullopt);
        taken_.swap(line_);
        line_.clear();
        return taken_;
    }

  private:
    std::string line_;
    std::string taken_;
    std::optional<char> lastKept_;
};

} // namespace

std::string ProfileGetString(std::string_view text, std::string_view section, std::string_view key,
                             std::string_view def) {
    EntryFinder finder(section, key);
    const Match m = Find(text, finder);
    if (!m.key)
        return Default(def);
    return ValueOf(text.substr(m.key->begin, m.key->end - m.key->begin), m.equals - m.key->begin);
}

std::string ProfileGetString(const ReadChunk& read, std::string_view section, std::string_view key,
                             std::string_view def) {
    EntryFinder finder(section, key);
    LineCollector line;
    std::vector<char> chunk(kReadChunk);
    bool firstLine = true;
    // A lone CR LF counts as two line ends here: the empty line between is passed over anyway.
    const auto feed = [&](std::string_view text) -> std::optional<std::string> {
        if (std::exchange(firstLine, false))
            text.remove_prefix(BomLength(text));
        switch (finder.Feed(text)) {
        case EntryFinder::Role::Key:
            return ValueOf(text, finder.Equals());
        case EntryFinder::Role::End:
            return Default(def);
        default:
            return std::nullopt;
        }
    };
    while (true) {
        const long n = read(chunk.data(), chunk.size());
        if (n <= 0)
            break;
        const std::string_view text(chunk.data(), std::size_t(n));
        LineEnds ends(text);
        for (std::size_t pos = 0; pos < text.size();) {
            const std::size_t end = ends.After(pos);
            line.Add(text.substr(pos, end - pos));
            if (end == text.size())
                break;
            if (auto value = feed(line.Take()))
                return *value;
            pos = end + 1;
        }
    }
    if (auto value = feed(line.Take()))
        return *value;
    return Default(def);
}

void ProfileSetString(std::string& text, std::string_view section, std::string_view key,
                      std::string_view value) {
    EntryFinder finder(section, key);
    const Match m = Find(text, finder);
    if (m.key) {
        // The key keeps its spelling in the file; the rewritten line ends in CR LF.
        const std::size_t from = m.equals + 1;
        text.replace(from, m.key->next - from, std::string(value) + "\r\n");
        return;
    }
    const std::string entry = finder.Key() + "=" + std::string(value) + "\r\n";
    if (m.header) {
        const Line& after = m.lastKey ? *m.lastKey : *m.header;
        // The file's last line may have no line break yet.
        text.insert(after.next, (after.next == after.end ? "\r\n" : "") + entry);
        return;
    }
    if (text.size() > BomLength(text) && text.back() != '\n' && text.back() != '\r')
        text.append("\r\n");
    text.append("[").append(finder.Section()).append("]\r\n").append(entry);
}

} // namespace kel
