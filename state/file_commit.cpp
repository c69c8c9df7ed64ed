#include "state/file_commit.h"

#include "common/error.h"
#include "common/write_all.h"
#include "state/fault_hook.h"
#include "state/journal.h"
#include "state/new_file.h"
#include "state/saved_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

namespace kel {

namespace {

// How long a restore waits for a save of another copy to end.
constexpr auto kReadWait = std::chrono::milliseconds(1500);

// Moves `from` to `to` where nothing stands yet; a file system without the no-replace rename
// takes a plain one (the name is random, nobody else uses it).
bool RenameToNewName(int dir, const std::string& from, const std::string& to) {
    if (::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    return (errno == EINVAL || errno == ENOSYS) &&
           ::renameat(dir, from.c_str(), dir, to.c_str()) == 0;
}

bool Rename(int dir, const std::string& from, const std::string& to) {
    return ::renameat(dir, from.c_str(), dir, to.c_str()) == 0;
}

// A rename step of the saved file `path` (the name the user knows), which the fault hook may
// fail first.
bool RenameStep(const std::string& path, int dir, const std::string& from, const std::string& to) {
    return InjectedFault(FileStep::Rename, path) == 0 && Rename(dir, from, to);
}
bool RenameToNewNameStep(const std::string& path, int dir, const std::string& from,
                         const std::string& to) {
    return InjectedFault(FileStep::Rename, path) == 0 && RenameToNewName(dir, from, to);
}

// The staged and aside names of the journal's files, which may not be swept while it stands.
void KeepNamesOf(const std::vector<JournalEntry>& entries, std::set<std::string>& keep) {
    for (const JournalEntry& e : entries)
        keep.insert({e.temp, AsideNameOf(e.temp)});
}

bool Before(const timespec& a, const timespec& b) {
    return std::pair(a.tv_sec, a.tv_nsec) < std::pair(b.tv_sec, b.tv_nsec);
}

// Where a commit stands for one file of its journal.
enum class Stage { NotStarted, Aside, Placed, Other };

// One journal entry as the folder holds it now.
struct EntryFiles {
    std::optional<Place> place; // nullopt: the link leads elsewhere now
    std::optional<FileId> target;
    std::optional<FileId> temp;
    std::optional<FileId> aside;
    std::string asideName;
    Stage stage = Stage::Other;
};

EntryFiles Look(const StagingFolder& base, const JournalEntry& e) {
    EntryFiles f;
    f.place = FindPlace(base.Fd(), base.Path(), e.link);
    if (f.place && (f.place->name != e.name || f.place->FolderId().second != e.folder))
        f.place.reset();
    if (!f.place)
        return f;
    const int dir = f.place->dir.Get();
    f.asideName = AsideNameOf(e.temp);
    f.target = RegularFileId(dir, e.name);
    f.temp = RegularFileId(dir, e.temp);
    f.aside = RegularFileId(dir, f.asideName);
    const bool oldInPlace = e.old ? f.target == e.old : !f.target;
    const bool stagedWaits = f.temp == e.staged;
    const bool asideHeld = e.old && f.aside == e.old;
    if (oldInPlace && stagedWaits && !f.aside)
        f.stage = Stage::NotStarted;
    else if (e.old && !f.target && asideHeld && stagedWaits)
        f.stage = Stage::Aside;
    else if (f.target == e.staged && !f.temp && (e.old ? asideHeld : !f.aside))
        f.stage = Stage::Placed;
    return f;
}

void SyncFolders(const std::vector<EntryFiles>& files, const StagingFolder& base) {
    base.Sync();
    for (const EntryFiles& f : files)
        if (f.place)
            SyncFolder(f.place->dir.Get());
}

struct Outcome {
    // Waiting: a later commit of another user stands unfinished over this one's files, which
    // it may need: left as it is until that one is gone.
    enum Kind { Finished, Invalid, Stuck, Waiting } kind = Finished;
    std::string inTheWay;       // Stuck: the file in the way
    std::set<std::string> keep; // Stuck, Waiting: names the journal still needs
};

// Plays the journal of this user to its end while every file is the one it records, and
// otherwise rolls it back: the old files return where the new ones took their places or left
// them empty; a file replaced by a later save is left as it is.
Outcome Play(const StagingFolder& base, const std::string& journal,
             const std::vector<JournalEntry>& entries) {
    std::vector<EntryFiles> files;
    bool whole = true;
    for (const JournalEntry& e : entries) {
        files.push_back(Look(base, e));
        whole = whole && files.back().stage != Stage::Other;
    }
    Outcome out;
    const auto stuck = [&](const JournalEntry& e) {
        out.kind = Outcome::Stuck;
        out.inTheWay = base.Path() + e.link;
        KeepNamesOf(entries, out.keep);
        return out;
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const JournalEntry& e = entries[i];
        EntryFiles& f = files[i];
        if (!f.place)
            continue;
        const int dir = f.place->dir.Get();
        const std::string path = base.Path() + e.link;
        if (whole) {
            if (f.stage == Stage::NotStarted && e.old &&
                !RenameToNewNameStep(path, dir, e.name, f.asideName))
                return stuck(e);
            if (f.stage != Stage::Placed && !RenameStep(path, dir, e.temp, e.name))
                return stuck(e);
            continue;
        }
        if (e.old && f.aside == e.old && (f.target == e.staged || !f.target)) {
            if (!RenameStep(path, dir, f.asideName, e.name))
                return stuck(e);
        } else if (!e.old && f.target == e.staged) {
            ::unlinkat(dir, e.name.c_str(), 0);
        }
        if (f.temp == e.staged)
            ::unlinkat(dir, e.temp.c_str(), 0);
    }
    SyncFolders(files, base);
    ::unlinkat(base.Fd(), journal.c_str(), 0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const EntryFiles& f = files[i];
        if (whole && f.place && entries[i].old)
            ::unlinkat(f.place->dir.Get(), f.asideName.c_str(), 0);
    }
    return out;
}

// A journal of this user: played, or removed when it is none a commit finished writing.
// newestOther: when the newest unfinished journal of another user was written.
Outcome PlayOwn(const StagingFolder& base, const std::string& name,
                const std::optional<timespec>& newestOther) {
    const auto journal = ReadJournal(base.Fd(), name);
    const auto entries = journal ? ParseJournal(journal->text) : std::nullopt;
    Outcome out;
    if (!entries) {
        ::unlinkat(base.Fd(), name.c_str(), 0);
        out.kind = journal && IsCutShort(journal->text) ? Outcome::Finished : Outcome::Invalid;
        return out;
    }
    if (newestOther && Before(journal->written, *newestOther)) {
        out.kind = Outcome::Waiting;
        KeepNamesOf(*entries, out.keep);
        return out;
    }
    return Play(base, name, *entries);
}

// When the newest of the journals was written, if there is one.
std::optional<timespec> NewestOf(const StagingFolder& base, const std::vector<std::string>& names) {
    std::optional<timespec> newest;
    for (const std::string& name : names) {
        struct stat st {};
        if (::fstatat(base.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            (!newest || Before(*newest, st.st_mtim)))
            newest = st.st_mtim;
    }
    return newest;
}

// A saved file as a restore may read it.
struct Candidate {
    std::optional<FileId> id;
    uid_t owner = 0;
    std::string path;
};

Candidate CandidateAt(const Place& place, const std::string& name) {
    Candidate c{std::nullopt, 0, place.dirPath + name};
    struct stat st {};
    if (::fstatat(place.dir.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode)) {
        c.id = IdOf(st);
        c.owner = st.st_uid;
    }
    return c;
}

// The file to read for the saved file `name` beside unfinished commits, newest first: where a
// commit has put its new file in place or moved the old one away, the old one it recorded,
// and so on back, so that the files read are all those of the save before them. A journal of
// another user decides only over files of his (root's over any).
std::string
FileBefore(const StagingFolder& base, const std::string& name,
           const std::vector<std::pair<JournalFile, std::vector<JournalEntry>>>& unfinished) {
    const auto place = FindPlace(base.Fd(), base.Path(), name);
    if (!place)
        return base.Path() + name;
    Candidate read = CandidateAt(*place, place->name);
    bool atTarget = true;
    for (const auto& [journal, entries] : unfinished) {
        const auto e = std::find_if(entries.begin(), entries.end(),
                                    [&](const JournalEntry& j) { return j.link == name; });
        if (e == entries.end() || e->name != place->name || !e->old)
            continue;
        const Candidate aside = CandidateAt(*place, AsideNameOf(e->temp));
        const bool replaced = read.id ? *read.id == e->staged : atTarget;
        // Root gives the files he saves their old owners.
        const bool his = journal.owner == ::geteuid() || journal.owner == 0 || !read.id ||
                         read.owner == journal.owner;
        if (aside.id == e->old && replaced && his) {
            read = aside;
            atTarget = false;
        }
    }
    return read.path;
}

} // namespace

FileCommit::FileCommit(std::string dir) : dir_(std::move(dir)) {
    StagingFolder& base = folders_.emplace_back(OpenFolder(dir_), dir_);
    if (base.Fd() < 0 || !(lock_ = FolderLock::Exclusive(base.Fd())))
        return;
    const std::vector<std::string> others = base.ForeignJournals();
    // Files of another user's unfinished save may be this user's too, where they carry the
    // owner of the files they replace: never swept.
    for (const std::string& journal : others)
        if (const auto read = ReadJournal(base.Fd(), journal))
            if (const auto entries = ParseJournal(read->text))
                KeepNamesOf(*entries, keep_);
    const auto newestOther = NewestOf(base, others);
    for (const std::string& journal : base.OwnJournals()) {
        Outcome out = PlayOwn(base, journal, newestOther);
        if (out.kind == Outcome::Stuck)
            // The message names what stands in the way of the interrupted save.
            throw ErrorWith(kCannotCreateFile, out.inTheWay);
        keep_.merge(out.keep);
    }
}

StagingFolder& FileCommit::FolderFor(Place& place) {
    const auto id = place.FolderId();
    for (StagingFolder& f : folders_)
        if (f.Id() == id)
            return f;
    return folders_.emplace_back(std::move(place.dir), place.dirPath);
}

StagedFile& FileCommit::Stage(std::string path, FileMessages messages) {
    const StagingFolder& base = folders_.front();
    auto place = lock_ && DirectoryOf(path) == dir_
                     ? FindPlace(base.Fd(), base.Path(), NameOf(path))
                     : std::nullopt;
    if (!place)
        throw CreateFailure(messages, path);
    StagingFolder& folder = FolderFor(*place);
    folder.SweepLeftoversOf(place->name, keep_);
    return files_.emplace_back(std::move(path), folder, place->name, messages);
}

std::string FileCommit::WriteJournal() {
    const std::string known =
        dir_ + std::string(kJournalPrefix.substr(0, kJournalPrefix.size() - 1));
    const Error failure = ErrorWith(kCannotCreateFile, known);
    std::vector<JournalEntry> entries;
    for (const StagedFile& f : files_) {
        const std::string link = NameOf(f.Path());
        if (!IsSavedFileName(link))
            throw f.CreateFailure();
        entries.push_back({link, f.Folder().Id().second, f.Name(), f.Temp(), f.Id(),
                           RegularFileId(f.Folder().Fd(), f.Name())});
    }
    const std::string text = JournalText(entries);
    if (InjectedFault(FileStep::Create, known) != 0)
        throw failure;
    std::string name;
    const UniqueFd fd = CreateNewFile(folders_.front().Fd(), kJournalPrefix, "", 0600, name);
    if (!fd)
        throw failure;
    // Readable by all: another user restoring from the folder meanwhile reads the files of the
    // save before it. It holds names and inode numbers only.
    (void)::fchmod(fd.Get(), 0644);
    const bool written = InjectedFault(FileStep::Write, known) == 0 && WriteAll(fd.Get(), text) &&
                         InjectedFault(FileStep::Sync, known) == 0 && ::fsync(fd.Get()) == 0;
    if (!written) {
        ::unlinkat(folders_.front().Fd(), name.c_str(), 0);
        throw failure;
    }
    folders_.front().Sync();
    return name;
}

void FileCommit::Commit() {
    for (StagedFile& f : files_)
        f.Sync();
    const auto syncAll = [&] {
        for (const StagingFolder& folder : folders_)
            folder.Sync();
    };
    if (files_.size() == 1) {
        // One rename replaces one file whole: no journal needed.
        StagedFile& f = files_.front();
        if (!RenameStep(f.Path(), f.Folder().Fd(), f.Temp(), f.Name()))
            throw f.CreateFailure();
        f.Release();
        syncAll();
        return;
    }
    // The staged names are on disk before the journal names them.
    syncAll();
    const std::string journal = WriteJournal();
    const int base = folders_.front().Fd();

    struct Done {
        bool aside = false;  // the old file is at its aside name
        bool placed = false; // the new file is in place
    };
    std::vector<Done> done(files_.size());
    const auto undo = [&](std::size_t upTo) {
        for (std::size_t i = upTo + 1; i-- > 0;) {
            const StagedFile& f = files_[i];
            const int dir = f.Folder().Fd();
            if ((done[i].placed && !Rename(dir, f.Name(), f.Temp())) ||
                (done[i].aside && !Rename(dir, AsideNameOf(f.Temp()), f.Name()))) {
                // The folder refuses even that: the journal stays, and the next start or save
                // puts the new files in place.
                for (StagedFile& s : files_)
                    s.Release();
                return;
            }
        }
        syncAll();
        ::unlinkat(base, journal.c_str(), 0);
    };
    for (std::size_t i = 0; i < files_.size(); ++i) {
        StagedFile& f = files_[i];
        const int dir = f.Folder().Fd();
        const std::string aside = AsideNameOf(f.Temp());
        if (RegularFileId(dir, f.Name())) {
            if (!RenameToNewNameStep(f.Path(), dir, f.Name(), aside)) {
                undo(i);
                throw f.CreateFailure();
            }
            done[i].aside = true;
        }
        if (!RenameStep(f.Path(), dir, f.Temp(), f.Name())) {
            undo(i);
            throw f.CreateFailure();
        }
        done[i].placed = true;
    }
    syncAll();
    ::unlinkat(base, journal.c_str(), 0);
    for (std::size_t i = 0; i < files_.size(); ++i) {
        files_[i].Release();
        if (done[i].aside)
            ::unlinkat(files_[i].Folder().Fd(), AsideNameOf(files_[i].Temp()).c_str(), 0);
    }
}

void ReplaceFile(const std::string& path, std::string_view bytes) {
    auto place = FindPlace(path);
    if (!place)
        throw CreateFailure(FileMessages::Stream, path);
    const std::string name = place->name;
    StagingFolder folder(std::move(place->dir), place->dirPath);
    folder.SweepLeftoversOf(name, {});
    StagedFile file(path, folder, name, FileMessages::Stream);
    file.Write(bytes);
    file.Finish();
    file.Sync();
    if (!RenameStep(path, folder.Fd(), file.Temp(), name))
        throw file.CreateFailure();
    file.Release();
    folder.Sync();
}

FolderReading::FolderReading(const std::string& dir) : dir_(dir) {
    StagingFolder base(OpenFolder(dir), dir);
    if (base.Fd() < 0)
        return;
    const std::vector<std::string> others = base.ForeignJournals();
    std::vector<std::string> unfinished = others;
    if ((lock_ = FolderLock::Exclusive(base.Fd()))) {
        const auto newestOther = NewestOf(base, others);
        for (const std::string& journal : base.OwnJournals()) {
            const Outcome out = PlayOwn(base, journal, newestOther);
            if (out.kind != Outcome::Finished && notice_.empty())
                notice_ = WithArg(kSaveNotFinished, base.Path() + journal);
            if (out.kind == Outcome::Stuck || out.kind == Outcome::Waiting)
                unfinished.push_back(journal);
        }
        lock_->Share();
    } else {
        // A save of another copy that still runs, or one cut short that the next save of this
        // user finishes: read beside it.
        lock_ = FolderLock::Shared(base.Fd(), kReadWait);
        for (const std::string& journal : base.OwnJournals())
            unfinished.push_back(journal);
    }
    if (!others.empty() && notice_.empty())
        notice_ = WithArg(kSaveNotFinished, base.Path() + others.front());
    std::vector<std::pair<JournalFile, std::vector<JournalEntry>>> read;
    for (const std::string& name : unfinished) {
        auto journal = ReadJournal(base.Fd(), name);
        auto entries = journal ? ParseJournal(journal->text) : std::nullopt;
        if (entries)
            read.emplace_back(std::move(*journal), std::move(*entries));
    }
    if (read.empty())
        return;
    std::sort(read.begin(), read.end(), [](const auto& a, const auto& b) {
        return Before(b.first.written, a.first.written);
    });
    std::vector<std::string> names{kSettingsFileName};
    for (int col = 0; col < kColumnFiles; ++col)
        names.push_back(ColumnFileName(col));
    for (const std::string& name : names)
        if (std::string path = FileBefore(base, name, read); path != dir_ + name)
            readInstead_[name] = std::move(path);
}

std::string FolderReading::PathOf(const std::string& name) const {
    const auto instead = readInstead_.find(name);
    return instead != readInstead_.end() ? instead->second : dir_ + name;
}

} // namespace kel
