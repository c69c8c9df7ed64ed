#include "state/profile_file.h"

#include "common/str.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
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

// Told the file's lines in order, says what each is to the lookup of section/key. Only the
// first section of the name counts, and in it only the first line of the key. A section whose
// header is the first line of a file that starts with a byte-order mark is one the Windows
// functions cannot see: when the name comes again later, that later section counts instead.
class EntryFinder {
  public:
    enum class Role {
        Other,       // outside the section, blank or a comment
        Header,      // the section's header
        SectionLine, // a line of the section that is no comment: new keys go after the last
        Key,         // the key's line (also a line of the section)
        End,         // the next section began: no later line matters
        Restart,     // the header of the section that counts instead of the one before
    };

    EntryFinder(std::string_view section, std::string_view key)
        : section_(TrimmedArg(section)), key_(TrimmedArg(key)) {}

    // The file starts with a byte-order mark, passed over before the first line.
    void AfterBom() { bom_ = true; }

    Role Feed(std::string_view line) {
        const bool first = std::exchange(first_, false);
        const std::string_view s = TrimLeftBlanks(line);
        if (s.empty() || s[0] == ';')
            return Role::Other;
        if (s[0] == '[') {
            const bool same = EqualAsciiNoCase(TrimBlanks(s.substr(1, s.find(']') - 1)), section_);
            if (hidden_) {
                inSection_ = same;
                hidden_ = !same;
                found_ = found_ && !same;
                return same ? Role::Restart : Role::Other;
            }
            if (inSection_)
                return Role::End;
            inSection_ = same;
            hidden_ = same && first && bom_;
            return inSection_ ? Role::Header : Role::Other;
        }
        if (!inSection_)
            return Role::Other;
        const std::size_t equals = s.find('=');
        if (found_ || equals == std::string_view::npos ||
            !EqualAsciiNoCase(TrimBlanks(s.substr(0, equals)), key_))
            return Role::SectionLine;
        found_ = true;
        equals_ = line.size() - s.size() + equals;
        return Role::Key;
    }
    // What was found so far may still give way to a later section of the name.
    bool Provisional() const { return hidden_; }
    // In the key's line: where its '=' stands.
    std::size_t Equals() const { return equals_; }
    const std::string& Key() const { return key_; }
    const std::string& Section() const { return section_; }

  private:
    std::string section_;
    std::string key_;
    bool bom_ = false;
    bool first_ = true;
    bool inSection_ = false;
    bool hidden_ = false; // in or after the first section, which Windows cannot see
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

// Takes a line into m as its role says; false once the section has ended. equals: where the
// line's first '=' stands in the file.
bool Record(Match& m, EntryFinder::Role role, const Line& line, std::size_t equals) {
    switch (role) {
    case EntryFinder::Role::Other:
        break;
    case EntryFinder::Role::Header:
        m.header = line;
        break;
    case EntryFinder::Role::Key:
        m.key = line;
        m.equals = equals;
        [[fallthrough]];
    case EntryFinder::Role::SectionLine:
        m.lastKey = line;
        break;
    case EntryFinder::Role::Restart:
        m = Match{};
        m.header = line;
        break;
    case EntryFinder::Role::End:
        return false;
    }
    return true;
}

// A line as the lookup of names no longer than `longest` sees it, taken byte by byte as a file
// is read: a header, key or comment line is cut down to what decides its role, so that a line
// of any length costs a few bytes, and the place of its first '=' is kept.
class LineSketch {
  public:
    explicit LineSketch(std::size_t longest) : longest_(longest) {}
    // The line's role is known; its remaining bytes change nothing.
    bool Decided() const { return decided_; }
    // The line's next byte, at `offset` from the line's start.
    void Add(char c, std::size_t offset) {
        if (kind_ == Kind::Blank) {
            if (IsBlank(c))
                return;
            if (c == ';' || c == '[') {
                kind_ = c == ';' ? Kind::Comment : Kind::Header;
                decided_ = kind_ == Kind::Comment;
                return;
            }
            kind_ = Kind::Entry;
        }
        if (c == (kind_ == Kind::Header ? ']' : '=')) {
            ended_ = true;
            equals_ = offset;
            decided_ = true;
        } else if (IsBlank(c)) {
            // Blanks count only between other bytes of the name.
            if (!name_.empty())
                blanks_ += c;
        } else if (name_.size() + blanks_.size() >= longest_) {
            longer_ = true; // longer than every name looked for
            decided_ = true;
        } else {
            name_ += blanks_;
            name_ += c;
            blanks_.clear();
        }
    }
    // The line cut down, for EntryFinder::Feed; the sketch starts over.
    std::string Take() {
        const std::string name = longer_ ? std::string(longest_ + 1, 'x') : name_;
        std::string line;
        if (kind_ == Kind::Comment)
            line = ";";
        else if (kind_ == Kind::Header)
            line = "[" + name + "]";
        else if (kind_ == Kind::Entry)
            line = name + (ended_ ? "=" : "");
        *this = LineSketch(longest_);
        return line;
    }
    std::size_t Equals() const { return equals_; }

  private:
    enum class Kind { Blank, Comment, Header, Entry };
    std::size_t longest_;
    Kind kind_ = Kind::Blank;
    std::string name_;
    std::string blanks_;
    bool longer_ = false;
    bool ended_ = false; // the ']' or '=' that ends the name was met
    bool decided_ = false;
    std::size_t equals_ = 0;
};

// Whether a write leaves every other line as it was and makes the lines a reader sees as its
// section and its entry.
bool IsPlain(const ProfileWrite& w) {
    const std::string section = TrimmedArg(w.section);
    const std::string key = TrimmedArg(w.key);
    const std::string_view keyStart = TrimLeftBlanks(key);
    const auto breaks = [](std::string_view s) { return s.find_first_of("\r\n") != s.npos; };
    return !breaks(section) && !breaks(key) && !breaks(w.value) &&
           section.find(']') == std::string::npos && key.find('=') == std::string::npos &&
           (keyStart.empty() || (keyStart[0] != ';' && keyStart[0] != '['));
}

// How a file read in lines ended.
struct LinesRead {
    std::size_t bom = 0;  // the byte-order mark's length, known before the first line
    std::size_t size = 0; // the file's size, once read to its end
    char last = '\0';     // the file's last byte
};

// The one reader of a settings file's lines: the file read piece by piece, each line ended by CR
// LF, LF or CR (a CR LF split between two pieces too), a byte-order mark at the start passed
// over. bytes(piece, at) gets each line's bytes in pieces, `at` being where the piece starts in
// its line; done(line) follows once the line has ended, and its false stops the reading.
// nullopt when the file cannot be read to the end (or the stop).
template <typename Bytes, typename Done>
std::optional<LinesRead> ReadLines(const ReadChunk& read, LinesRead& out, Bytes bytes, Done done) {
    // Not set to zero first: only what is read is looked at.
    const std::unique_ptr<char[]> chunk(new char[kReadChunk]);
    std::size_t base = 0;      // where the piece read starts in the file
    std::size_t lineBegin = 0; // where the current line starts
    Line atCr;                 // a line ended by a CR that ends the piece: is an LF next?
    bool waitsForLf = false;
    while (true) {
        long n = read(chunk.get(), kReadChunk);
        // The first piece holds a byte-order mark whole, when the file starts with one.
        while (base == 0 && n > 0 && std::size_t(n) < kUtf8Bom.size()) {
            const long more = read(chunk.get() + n, kReadChunk - std::size_t(n));
            if (more <= 0) {
                n = more < 0 ? more : n;
                break;
            }
            n += more;
        }
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        const std::string_view text(chunk.get(), std::size_t(n));
        std::size_t pos = 0;
        if (base == 0)
            lineBegin = pos = out.bom = BomLength(text);
        if (std::exchange(waitsForLf, false)) {
            atCr.next = atCr.end + (text[0] == '\n' ? 2 : 1);
            pos = atCr.next - base;
            lineBegin = atCr.next;
            if (!done(atCr))
                return std::nullopt;
        }
        LineEnds ends(text);
        while (pos < text.size()) {
            const std::size_t end = ends.After(pos);
            bytes(text.substr(pos, end - pos), base + pos - lineBegin);
            if (end == text.size())
                break;
            Line line{lineBegin, base + end, base + end + 1};
            if (text[end] == '\r' && end + 1 == text.size()) {
                atCr = line;
                waitsForLf = true;
                break;
            }
            if (text[end] == '\r' && text[end + 1] == '\n')
                ++line.next;
            if (!done(line))
                return std::nullopt;
            pos = line.next - base;
            lineBegin = line.next;
        }
        base += text.size();
        out.last = text.back();
    }
    if (waitsForLf) {
        if (!done(atCr))
            return std::nullopt;
    } else if (lineBegin < base && !done(Line{lineBegin, base, base})) {
        return std::nullopt;
    }
    out.size = base;
    return out;
}

// A text in memory as a file read piece by piece.
ReadChunk TextReader(std::string_view text) {
    return [text, pos = std::size_t(0)](char* buf, std::size_t size) mutable {
        const std::size_t n = std::min(size, text.size() - pos);
        if (n > 0) // an empty text may have no bytes at all to copy from
            std::memcpy(buf, text.data() + pos, n);
        pos += n;
        return long(n);
    };
}

// What one pass over a file finds for each write, as if it were the only one.
struct Scan {
    std::vector<Match> matches;
    LinesRead file;
};

std::optional<Scan> ScanFile(const ReadChunk& read, std::vector<EntryFinder>& finders) {
    std::size_t longest = 0;
    for (const EntryFinder& f : finders)
        longest = std::max({longest, f.Section().size(), f.Key().size()});
    Scan scan;
    scan.matches.resize(finders.size());
    std::vector<bool> ended(finders.size(), false);
    LineSketch sketch(longest);
    bool first = true;
    const auto bytes = [&](std::string_view piece, std::size_t at) {
        for (std::size_t i = 0; i < piece.size() && !sketch.Decided(); ++i)
            sketch.Add(piece[i], at + i);
    };
    const auto done = [&](const Line& line) {
        if (std::exchange(first, false) && scan.file.bom > 0)
            for (EntryFinder& f : finders)
                f.AfterBom();
        const std::size_t equals = line.begin + sketch.Equals();
        const std::string cut = sketch.Take();
        for (std::size_t i = 0; i < finders.size(); ++i)
            if (!ended[i])
                ended[i] = !Record(scan.matches[i], finders[i].Feed(cut), line, equals);
        return true;
    };
    if (!ReadLines(read, scan.file, bytes, done))
        return std::nullopt;
    return scan;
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
    return ProfileGetString(TextReader(text), section, key, def);
}

std::string ProfileGetString(const ReadChunk& read, std::string_view section, std::string_view key,
                             std::string_view def) {
    EntryFinder finder(section, key);
    LineCollector line;
    LinesRead file;
    bool first = true;
    // A value found in a section that a later one of the name may replace, and the answer.
    std::optional<std::string> found;
    std::optional<std::string> value;
    const auto done = [&](const Line&) {
        if (std::exchange(first, false) && file.bom > 0)
            finder.AfterBom();
        const std::string_view text = line.Take();
        switch (finder.Feed(text)) {
        case EntryFinder::Role::Key:
            if (finder.Provisional()) {
                found = ValueOf(text, finder.Equals());
                return true;
            }
            value = ValueOf(text, finder.Equals());
            return false;
        case EntryFinder::Role::Restart:
            found.reset();
            return true;
        case EntryFinder::Role::End:
            value = Default(def);
            return false;
        default:
            return true;
        }
    };
    // A file that cannot be read to its end counts as ending there.
    (void)ReadLines(
        read, file, [&](std::string_view piece, std::size_t) { line.Add(piece); }, done);
    if (value)
        return *value;
    return found ? *found : Default(def);
}

void ProfileSetString(std::string& text, std::string_view section, std::string_view key,
                      std::string_view value) {
    const auto plan = PlanProfileWrites(
        TextReader(text), {{std::string(section), std::string(key), std::string(value)}});
    std::string made;
    for (const ProfilePiece& piece : *plan)
        made.append(text, piece.from, piece.size).append(piece.text);
    text = std::move(made);
}

std::optional<std::vector<ProfilePiece>>
PlanProfileWrites(const ReadChunk& read, const std::vector<ProfileWrite>& writes) {
    // A write that makes lines of its own would change what the writes after it find.
    if (writes.size() > 1 && !std::all_of(writes.begin(), writes.end(), IsPlain))
        return std::nullopt;
    std::vector<EntryFinder> finders;
    for (const ProfileWrite& w : writes)
        finders.emplace_back(w.section, w.key);
    const std::optional<Scan> scan = ScanFile(read, finders);
    if (!scan)
        return std::nullopt;

    // The writes one after the other: a key found in the file gets its new value; a new key goes
    // after its section's last key line, behind the keys written there before it; a missing
    // section is appended, and later writes find it there.
    struct Entry {
        std::string key;
        std::string value;
    };
    struct Replaced {
        std::size_t to;
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };
    std::map<std::size_t, Replaced> replaced; // by where the old value starts
    std::map<std::size_t, std::pair<Line, std::vector<Entry>>> inserted; // by place: after line
    std::vector<Section> appended;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const Match& m = scan->matches[i];
        const EntryFinder& f = finders[i];
        const std::string& value = writes[i].value;
        const auto write = [&](std::vector<Entry>& entries) {
            for (Entry& e : entries)
                if (EqualAsciiNoCase(TrimBlanks(e.key), f.Key())) {
                    e.value = value;
                    return;
                }
            entries.push_back({f.Key(), value});
        };
        if (m.key) {
            replaced[m.equals + 1] = {m.key->next, value};
        } else if (m.header) {
            const Line& after = m.lastKey ? *m.lastKey : *m.header;
            auto& [line, entries] = inserted[after.next];
            line = after;
            write(entries);
        } else {
            const auto known =
                std::find_if(appended.begin(), appended.end(), [&](const Section& s) {
                    return EqualAsciiNoCase(TrimBlanks(s.name), f.Section());
                });
            if (known != appended.end())
                write(known->entries);
            else
                appended.push_back({f.Section(), {{f.Key(), value}}});
        }
    }

    const auto lines = [](const std::vector<Entry>& entries) {
        std::string text;
        for (const Entry& e : entries)
            text.append(e.key).append("=").append(e.value).append("\r\n");
        return text;
    };
    // A rewritten key line ends in CR LF, so a line written after it needs none in front.
    const auto rewritten = [&](const Line& line) {
        return std::any_of(replaced.begin(), replaced.end(),
                           [&](const auto& r) { return r.second.to == line.next; });
    };
    // The old bytes [from, to) give way to text; a new value at the very end of a file whose
    // last line is "key=" comes before the keys added after that line.
    struct Edit {
        std::size_t from, to;
        std::string text;
    };
    std::vector<Edit> edits;
    for (const auto& [from, r] : replaced)
        edits.push_back({from, r.to, r.value + "\r\n"});
    for (const auto& [at, insert] : inserted) {
        const auto& [after, entries] = insert;
        const bool unended = after.next == after.end && !rewritten(after);
        edits.push_back({at, at, (unended ? "\r\n" : "") + lines(entries)});
    }
    std::stable_sort(edits.begin(), edits.end(),
                     [](const Edit& a, const Edit& b) { return a.from < b.from; });
    std::vector<ProfilePiece> pieces;
    std::size_t done = 0;
    for (const Edit& edit : edits) {
        pieces.push_back({done, edit.from - done, edit.text});
        done = edit.to;
    }
    std::string tail;
    if (!appended.empty()) {
        const bool endsLine = (!edits.empty() && edits.back().to == scan->file.size) ||
                              scan->file.last == '\n' || scan->file.last == '\r';
        if (scan->file.size > scan->file.bom && !endsLine)
            tail = "\r\n";
        for (const Section& s : appended)
            tail.append("[").append(s.name).append("]\r\n").append(lines(s.entries));
    }
    pieces.push_back({done, scan->file.size - done, tail});
    return pieces;
}

} // namespace kel
