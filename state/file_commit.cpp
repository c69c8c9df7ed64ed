#include "state/file_commit.h"

#include "common/error.h"
#include "common/write_all.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace kel {

namespace {

// ".kelmarund-commit.XXXXXX": a random name like the staged files, so that nothing planted at
// a fixed name can stand in the way of a save.
constexpr std::string_view kJournalPrefix = ".kelmarund-commit.";
constexpr std::string_view kJournalHeader = "kelmarund-commit 1\n";
constexpr std::string_view kJournalEnd = "end\n";

struct Rename {
    std::string target;
    std::string temp;
};

// Moves `from` to `to` where nothing stands yet; a file system without the no-replace rename
// takes a plain one (the name is random, nobody else uses it).
bool RenameToNewName(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    return (errno == EINVAL || errno == ENOSYS) && ::rename(from.c_str(), to.c_str()) == 0;
}

std::string JournalText(const std::deque<StagedFile>& files) {
    std::string text(kJournalHeader);
    text += std::to_string(files.size()) + "\n";
    for (const StagedFile& f : files)
        text.append(f.Target()).append(1, '\0').append(f.Temp()).append(1, '\0');
    return text.append(kJournalEnd);
}

// The renames a journal lists; empty for a journal cut short, which was never acted on, or for
// one that names anything but staged files beside their targets.
std::vector<Rename> ParseJournal(const std::string& text) {
    if (!text.starts_with(kJournalHeader) || !text.ends_with(kJournalEnd))
        return {};
    std::size_t pos = kJournalHeader.size();
    const std::size_t eol = text.find('\n', pos);
    if (eol == std::string::npos)
        return {};
    const unsigned long count = std::strtoul(text.c_str() + pos, nullptr, 10);
    pos = eol + 1;
    std::vector<Rename> renames;
    const auto next = [&](std::string& out) {
        const std::size_t nul = text.find('\0', pos);
        if (nul == std::string::npos)
            return false;
        out = text.substr(pos, nul - pos);
        pos = nul + 1;
        return true;
    };
    for (unsigned long i = 0; i < count; ++i) {
        Rename r;
        if (!next(r.target) || !next(r.temp) || !r.temp.ends_with(".tmp") ||
            !IsStagedNameOf(r.target, r.temp))
            return {};
        renames.push_back(std::move(r));
    }
    if (pos + kJournalEnd.size() != text.size())
        return {};
    return renames;
}

void SyncDirectories(const std::set<std::string>& dirs) {
    for (const std::string& d : dirs)
        SyncDirectory(d);
}

// Every rename of the journal whose new file is still waiting is done; the journal goes once
// all are. On a failure the journal stays for the next try, and the file in the way is given:
// the target whose rename failed, or the journal itself when it cannot be read. "" when done.
std::string PlayJournal(const std::string& journal) {
    int error = 0;
    const auto text = ReadWholeFile(journal, error);
    if (!text)
        return journal;
    const std::vector<Rename> renames = ParseJournal(*text);
    std::set<std::string> dirs;
    for (const Rename& r : renames) {
        dirs.insert(DirectoryOf(r.target));
        if (IsOwnRegularFile(r.temp) && (InjectedFault(FileStep::Rename, r.target) != 0 ||
                                         ::rename(r.temp.c_str(), r.target.c_str()) != 0))
            return r.target;
    }
    SyncDirectories(dirs);
    ::unlink(journal.c_str());
    for (const Rename& r : renames)
        if (IsOwnRegularFile(AsideNameOf(r.temp)))
            ::unlink(AsideNameOf(r.temp).c_str());
    return {};
}

// Plays every journal of this user in the folder; the file in the way of the first that could
// not be finished, "" when all were.
std::string PlayJournals(const std::string& dir) {
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(dir.empty() ? "." : dir.c_str()),
                                                     ::closedir);
    if (!folder)
        return {};
    std::vector<std::string> journals;
    while (const dirent* entry = ::readdir(folder.get())) {
        const std::string path = dir + entry->d_name;
        if (std::string_view(entry->d_name).starts_with(kJournalPrefix) && IsOwnRegularFile(path))
            journals.push_back(path);
    }
    std::string inTheWay;
    for (const std::string& journal : journals) {
        std::string failed = PlayJournal(journal);
        if (inTheWay.empty())
            inTheWay = std::move(failed);
    }
    return inTheWay;
}

int LockFolder(const std::string& dir) {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

} // namespace

FileCommit::FileCommit(std::string dir) : dir_(std::move(dir)) {}

FileCommit::~FileCommit() {
    files_.clear();
    if (lock_ >= 0)
        ::close(lock_);
}

void FileCommit::Lock(const std::string& failure) {
    // The folder itself is locked: there is no file to plant in its place.
    lock_ = LockFolder(dir_);
    if (lock_ < 0)
        throw Error(failure);
    // An interrupted save that cannot be finished: the message names what stands in its way.
    if (const std::string inTheWay = PlayJournals(dir_); !inTheWay.empty())
        throw ErrorWith(kCannotCreateFile, inTheWay);
}

StagedFile& FileCommit::Stage(std::string path, std::string createFailure,
                              std::string writeFailure) {
    if (lock_ < 0)
        Lock(createFailure);
    return files_.emplace_back(std::move(path), std::move(createFailure), std::move(writeFailure));
}

std::string FileCommit::WriteJournal() {
    const std::string known =
        dir_ + std::string(kJournalPrefix.substr(0, kJournalPrefix.size() - 1));
    const std::string failure = ErrorWith(kCannotCreateFile, known).what();
    std::string path = dir_ + std::string(kJournalPrefix) + "XXXXXX";
    const std::string text = JournalText(files_);
    if (InjectedFault(FileStep::Create, known) != 0)
        throw Error(failure);
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0)
        throw Error(failure);
    const bool written = InjectedFault(FileStep::Write, known) == 0 && WriteAll(fd, text) &&
                         InjectedFault(FileStep::Sync, known) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        ::unlink(path.c_str());
        throw Error(failure);
    }
    SyncDirectory(dir_);
    return path;
}

void FileCommit::Commit() {
    for (StagedFile& f : files_)
        f.Sync();
    std::set<std::string> dirs = {dir_};
    for (const StagedFile& f : files_)
        dirs.insert(DirectoryOf(f.Target()));
    if (files_.size() == 1) {
        // One rename replaces one file whole: no journal needed.
        StagedFile& f = files_.front();
        if (InjectedFault(FileStep::Rename, f.Path()) != 0 ||
            ::rename(f.Temp().c_str(), f.Target().c_str()) != 0)
            throw Error(f.CreateFailure());
        f.Release();
        SyncDirectories(dirs);
        return;
    }
    // The staged names are on disk before the journal names them; in the journal's own folder
    // the sync that makes the journal's name durable does it.
    std::set<std::string> others = dirs;
    others.erase(dir_);
    SyncDirectories(others);
    const std::string journal = WriteJournal();

    struct Done {
        bool aside = false;  // the old file is at its aside name
        bool placed = false; // the new file is in place
    };
    std::vector<Done> done(files_.size());
    const auto undo = [&](std::size_t upTo) {
        for (std::size_t i = upTo + 1; i-- > 0;) {
            const StagedFile& f = files_[i];
            if ((done[i].placed && ::rename(f.Target().c_str(), f.Temp().c_str()) != 0) ||
                (done[i].aside &&
                 ::rename(AsideNameOf(f.Temp()).c_str(), f.Target().c_str()) != 0)) {
                // The folder refuses even that: the journal stays, and the next start or save
                // puts the new files in place.
                for (StagedFile& s : files_)
                    s.Release();
                return;
            }
        }
        SyncDirectories(dirs);
        ::unlink(journal.c_str());
    };
    for (std::size_t i = 0; i < files_.size(); ++i) {
        StagedFile& f = files_[i];
        const std::string aside = AsideNameOf(f.Temp());
        struct stat st {};
        const bool hasOld = ::lstat(f.Target().c_str(), &st) == 0;
        if (hasOld) {
            if (InjectedFault(FileStep::Rename, f.Path()) != 0 ||
                !RenameToNewName(f.Target(), aside)) {
                undo(i);
                throw Error(f.CreateFailure());
            }
            done[i].aside = true;
        }
        if (InjectedFault(FileStep::Rename, f.Path()) != 0 ||
            ::rename(f.Temp().c_str(), f.Target().c_str()) != 0) {
            undo(i);
            throw Error(f.CreateFailure());
        }
        done[i].placed = true;
    }
    SyncDirectories(dirs);
    ::unlink(journal.c_str());
    for (std::size_t i = 0; i < files_.size(); ++i) {
        files_[i].Release();
        if (done[i].aside)
            ::unlink(AsideNameOf(files_[i].Temp()).c_str());
    }
}

void FinishInterruptedCommit(const std::string& dir) {
    const int lock = LockFolder(dir);
    if (lock < 0)
        return;
    PlayJournals(dir);
    ::close(lock);
}

} // namespace kel
