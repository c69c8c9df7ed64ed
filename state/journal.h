#pragma once
// The journal of a commit of several files: what is to be renamed, and the identity of every
// file involved, so that an interrupted commit is finished only while each file is still the
// one recorded. It names the saved files relative to its own folder, so a folder moved or
// mounted elsewhere after a crash still finishes. Here: the journal's text and reading it from
// its folder. No Qt.

#include "state/file_checks.h"

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kel {

// A journal is a few hundred bytes; a larger file at a journal's name is never one.
inline constexpr std::size_t kMaxJournalSize = 16 * 1024;

struct JournalEntry {
    std::string link;          // one of the saved files: a bare name in the journal's folder
    ino_t folder = 0;          // the folder of the file a link there leads to
    std::string name;          // that file's name in its folder (the link itself when it is none)
    std::string temp;          // its staged file, beside it
    FileId staged;             // the staged file, once on disk
    std::optional<FileId> old; // the file it replaces, if there was one
};

std::string JournalText(const std::vector<JournalEntry>& entries);
// nullopt for a journal cut short (never acted on) or one that names anything but the saved
// files, bare names beside them and staged names of those.
std::optional<std::vector<JournalEntry>> ParseJournal(std::string_view text);
// A journal whose writing was cut short: nothing was renamed after it, it means nothing.
bool IsCutShort(std::string_view text);

// A journal as read from its folder.
struct JournalFile {
    std::string name;
    std::string text;
    uid_t owner = 0;
    timespec written{};
};
// The journal `name` in the open folder, when it is a regular file (not through a link) of at
// most kMaxJournalSize bytes that can be read.
std::optional<JournalFile> ReadJournal(int dirFd, const std::string& name);

} // namespace kel
