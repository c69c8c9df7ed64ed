/*
 * Turns the journal of a commit into text and back, and loads one from its folder. ReadJournal
 * only fetches the bytes with their owner and time; ParseJournal decides whether they make a valid
 * journal, and IsCutShort tells an unfinished one from other text. The text is a header line, a
 * count line, six fields for each entry and an end line. JournalText and ParseJournal share that
 * layout and have to change together.
 */
#include "state/journal.h"

#include "state/saved_files.h"
#include "state/staging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <set>

namespace kel {

namespace {

constexpr std::string_view kHeader = "kelmarund-commit 2\n";
constexpr std::string_view kEnd = "end\n";

// The five numbers stand in the order in which ParseId takes them.
std::string IdText(const FileId& id) {
    return std::to_string(id.dev) + " " + std::to_string(id.ino) + " " + std::to_string(id.size) +
           " " + std::to_string(id.writtenSec) + " " + std::to_string(id.writtenNsec);
}

// Takes a number and one space behind it off the front of s: "12 34" gives 12 and leaves "34".
// Without a number there, or with one too large for T, it fails and s stays as it was.
template <typename T> bool ParseNumber(std::string_view& s, T& out) {
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    if (ec != std::errc())
        return false;
    s.remove_prefix(std::size_t(end - s.data()));
    if (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    return true;
}

std::optional<FileId> ParseId(std::string_view s) {
    FileId id;
    // Anything left after the fifth number spoils the whole identity. The "-" written for no old
    // file fails at the first number.
    if (!ParseNumber(s, id.dev) || !ParseNumber(s, id.ino) || !ParseNumber(s, id.size) ||
        !ParseNumber(s, id.writtenSec) || !ParseNumber(s, id.writtenNsec) || !s.empty())
        return std::nullopt;
    return id;
}

// A slash or ".." would let a journal lead to files outside the folder it is used with.
bool IsBareName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == name.npos;
}

} // namespace

std::string JournalText(const std::vector<JournalEntry>& entries) {
    std::string text(kHeader);
    text += std::to_string(entries.size()) + "\n";
    for (const JournalEntry& e : entries) {
        // A file name may hold spaces and line ends but no zero byte, so a zero byte can end each
        // field without any escaping.
        for (const std::string& field :
             {e.link, std::to_string(e.folder), e.name, e.temp, IdText(e.staged),
              e.old ? IdText(*e.old) : std::string("-")})
            text.append(field).append(1, '\0');
    }
    return text.append(kEnd);
}

// True also for an empty text and for part of the header, such as "kelm". A text that starts
// otherwise is no journal at all, and one with its end line is not cut short even if ParseJournal
// refuses it.
bool IsCutShort(std::string_view text) {
    return !text.ends_with(kEnd) && (kHeader.starts_with(text) || text.starts_with(kHeader));
}

std::optional<std::vector<JournalEntry>> ParseJournal(std::string_view text) {
    if (text.size() > kMaxJournalSize || !text.starts_with(kHeader) || !text.ends_with(kEnd))
        return std::nullopt;
    text.remove_prefix(kHeader.size());
    std::size_t count = 0;
    if (!ParseNumber(text, count) || text.empty() || text.front() != '\n' || count > 64)
        return std::nullopt;
    text.remove_prefix(1);
    const auto next = [&](std::string& out) {
        const std::size_t nul = text.find('\0');
        if (nul == text.npos)
            return false;
        out = text.substr(0, nul);
        text.remove_prefix(nul + 1);
        return true;
    };
    std::vector<JournalEntry> entries;
    std::set<std::string> links;
    for (std::size_t i = 0; i < count; ++i) {
        JournalEntry e;
        std::string folder, staged, old;
        if (!next(e.link) || !next(folder) || !next(e.name) || !next(e.temp) || !next(staged) ||
            !next(old))
            return std::nullopt;
        // ParseNumber moves the view on, so a folder field such as "12x" is caught below by what
        // remains of it.
        std::string_view folderText = folder;
        const auto stagedId = ParseId(staged);
        const auto oldId = ParseId(old);
        // ParseId fails on "-" and on garbage alike, so the text of old is looked at too: only "-"
        // may stand for no replaced file. A link listed twice refuses the whole journal.
        if (!IsSavedFileName(e.link) || !links.insert(e.link).second || !IsBareName(e.name) ||
            !IsTempNameOf(e.name, e.temp) || !ParseNumber(folderText, e.folder) ||
            !folderText.empty() || !stagedId || (old != "-" && !oldId))
            return std::nullopt;
        e.staged = *stagedId;
        e.old = oldId;
        entries.push_back(std::move(e));
    }
    // A count too low for the entries present leaves fields in front of the end line and is
    // refused here.
    if (text != kEnd)
        return std::nullopt;
    return entries;
}

std::optional<JournalFile> ReadJournal(int dirFd, const std::string& name) {
    // O_NONBLOCK keeps a pipe at this name from holding up the open. The checks use the open
    // descriptor, so they apply to the very file that is read.
    const UniqueFd fd(
        ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        std::size_t(st.st_size) > kMaxJournalSize)
        return std::nullopt;
    // One byte above the limit: a file that grows after the size check fills 16385 bytes and is
    // refused by ParseJournal, instead of being cut at 16384 and taken for whole.
    JournalFile journal{name, std::string(kMaxJournalSize + 1, '\0'), st.st_uid, st.st_mtim};
    std::size_t used = 0;
    while (used < journal.text.size()) {
        const ssize_t n = ::read(fd.Get(), journal.text.data() + used, journal.text.size() - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        used += std::size_t(n);
    }
    journal.text.resize(used);
    return journal;
}

} // namespace kel
