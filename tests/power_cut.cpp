/*
 * Simulates a power failure in one folder by standing in for the C library's file calls and
 * keeping a model of the disk beside the real files. The calls at the end of the file pass through
 * helpers that first count the call with Moment, then run the real function, then record its
 * effect in the global Watch. Written bytes stay in a cached copy until a sync of the file, and
 * name changes stay in a list until a sync of the folder. When the count reaches the chosen call,
 * ImagesNow works out the folder contents that could be left; PutImage can then lay one of them
 * out as real files.
 */
#include "tests/power_cut.h"

#include "test_support/temp_dir.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace kel::test {

namespace {

// The C library's own function behind one taken over here.
template <typename F> F Real(const char* name) {
    // RTLD_NEXT looks past this definition to the next one in load order; a plain lookup could
    // find the function defined here and recurse without end. With no real function to call there
    // is no way on, hence the abort.
    void* f = ::dlsym(RTLD_NEXT, name);
    if (!f)
        ::abort();
    return reinterpret_cast<F>(f);
}

// The static makes the lookup happen once in each function that uses the macro, and decltype takes
// the exact signature from the system header.
#define KEL_REAL(name) static const auto real = kel::test::Real<decltype(&::name)>(#name)

// A file as two versions: a sync copies cached to synced, and dirty says that the two may differ.
// The link is a second name of the real file in the store, empty when there is no store.
struct Inode {
    std::string synced; // what the disk holds
    std::string cached; // what the program reads
    bool dirty = false;
    timespec syncedWritten{}, cachedWritten{}; // the time of the last write
    std::string link;                          // in the store
};

// The last write, for the images where it reached the disk only in part.
struct LastWrite {
    int file = 0;
    std::size_t offset = 0;
    std::size_t size = 0;
    std::size_t sizeBefore = 0; // of the file
    std::string before;         // the bytes it overwrote
};

// A change of the folder that waits for its sync. Only a Rename uses `to`, and only a Create
// carries the file number; the others find the file by name when they are replayed.
struct NameChange {
    enum Kind { Create, Rename, Remove } kind;
    std::string name, to;
    int file = 0;
};

// The whole state of one PowerCut. dir must end in a slash, because names are found by comparing
// the path up to its last slash with it. A cutAt of 0 never matches, as the count is already 1 at
// the first comparison, so such a run only counts.
struct Watch {
    std::string dir;
    std::string store;
    ino_t dirIno = 0;
    int cutAt = 0;
    int calls = 0;
    // By a number of the layer's own: the system gives a removed file's inode number to the next
    // one created, while the disk may still hold the removed one.
    std::map<int, Inode> files;
    std::map<ino_t, int> fileOfInode;
    // The names the disk is sure to hold: the starting point from which the pending changes are
    // replayed.
    std::map<std::string, int> syncedNames;
    std::vector<NameChange> changes;       // since the folder was last synced
    std::map<int, std::optional<int>> fds; // by descriptor; nullopt: the folder itself
    std::optional<LastWrite> last;
    std::optional<std::set<DiskImage>> images; // taken at the cut
};

Watch* watch = nullptr;
bool busy = false; // inside the layer's own work

std::set<DiskImage> ImagesNow(const Watch& w);

// Counts a call that changes or syncs the folder; at the chosen one, the power goes.
void Moment() {
    // Callers come here before the real call, so the images show the disk without the call at
    // which the power goes. The program runs on afterwards, but the images stay as taken, since
    // the count equals cutAt only once.
    if (++watch->calls == watch->cutAt)
        watch->images = ImagesNow(*watch);
}

// The name inside the folder, or nullopt for a path elsewhere.
std::optional<std::string> NameIn(int dirfd, const char* path) {
    if (!watch || !path)
        return std::nullopt;
    std::string p = path;
    // A relative path is followed only when dirfd is a descriptor of the watched folder; one
    // relative to the working directory counts as elsewhere.
    if (p.empty() || p[0] != '/') {
        const auto fd = watch->fds.find(dirfd);
        if (fd == watch->fds.end() || fd->second)
            return std::nullopt;
        p = watch->dir + p;
    }
    // The comparison is purely textual. With dir "/t/d/", the path "/t/d/x" gives "x", while
    // "/t/d/s/x" has the prefix "/t/d/s/" and gives nullopt, as does "/t/d/" itself for want of a
    // name.
    const auto slash = p.rfind('/');
    if (p.substr(0, slash + 1) != watch->dir || slash + 1 == p.size())
        return std::nullopt;
    return p.substr(slash + 1);
}

bool IsTheFolder(const char* path) {
    if (!watch || !path)
        return false;
    // Trailing slashes are dropped first, so "/t/d" and "/t/d//" both match a dir of "/t/d/".
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p + '/' == watch->dir;
}

// Gives null for a descriptor the layer does not follow, including one of the folder itself; the
// caller then goes straight to the C library. The pointer stays valid while files are added,
// because map elements do not move.
Inode* Tracked(int fd) {
    if (!watch || busy)
        return nullptr;
    const auto it = watch->fds.find(fd);
    if (it == watch->fds.end() || !it->second)
        return nullptr;
    return &watch->files[*it->second];
}

bool IsFolderFd(int fd) {
    if (!watch || busy)
        return false;
    const auto it = watch->fds.find(fd);
    return it != watch->fds.end() && !it->second;
}

// After an open of a path in the folder: what the descriptor stands for; a new name is a change
// of the folder.
void Opened(int fd, const std::string& name, bool existed, bool truncated) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        // Only the watched folder is remembered; other folders, and pipes or devices below, are
        // left untracked.
        if (st.st_ino == watch->dirIno)
            watch->fds[fd] = std::nullopt;
        return;
    }
    if (!S_ISREG(st.st_mode))
        return;
    const auto known = watch->fileOfInode.find(st.st_ino);
    int file = 0;
    // An inode number counts as known only if the name existed before the open. After a creation
    // the number may be that of a removed file, so the new file gets an entry of its own.
    if (existed && known != watch->fileOfInode.end()) {
        file = known->second;
    } else {
        // Entries are never erased from files, so the size plus one is always a free number.
        file = int(watch->files.size()) + 1;
        watch->fileOfInode[st.st_ino] = file;
        Inode& inode = watch->files[file];
        // One made while no PowerCut watched is on disk as it is.
        if (existed)
            inode.synced = inode.cached = ReadBytes("/proc/self/fd/" + std::to_string(fd));
        else
            watch->changes.push_back({NameChange::Create, name, {}, file});
        inode.syncedWritten = inode.cachedWritten = st.st_mtim;
        if (!watch->store.empty()) {
            // The extra link keeps the file's data alive after its name in the folder is gone.
            // Linking through /proc/self/fd with AT_SYMLINK_FOLLOW reaches the open file itself,
            // whatever its name is by now.
            inode.link = watch->store + std::to_string(file);
            (void)::linkat(AT_FDCWD, ("/proc/self/fd/" + std::to_string(fd)).c_str(), AT_FDCWD,
                           inode.link.c_str(), AT_SYMLINK_FOLLOW);
        }
    }
    watch->fds[fd] = file;
    Inode& inode = watch->files[file];
    // Only the cached copy is emptied: until a sync the disk may still hold the old bytes. The
    // last write is forgotten because its offsets belong to contents that are gone.
    if (truncated && !inode.cached.empty()) {
        inode.cached.clear();
        inode.cachedWritten = st.st_mtim;
        inode.dirty = true;
        watch->last.reset();
    }
}

// Applies a finished write to the cached copy and keeps enough to undo part of it later. For 8
// bytes at offset 6 of a 10-byte file, before holds the 4 bytes overwritten, sizeBefore is 10 and
// the copy grows to 14.
void Written(int fd, Inode& inode, std::size_t offset, const char* bytes, std::size_t size) {
    LastWrite w;
    w.file = *watch->fds[fd];
    w.offset = offset;
    w.size = size;
    w.sizeBefore = inode.cached.size();
    if (offset < inode.cached.size())
        w.before = inode.cached.substr(offset, size);
    // Growing first lets the replace below cover the full range; a gap between the old end and the
    // offset is filled with zeros, as in a real file.
    if (inode.cached.size() < offset + size)
        inode.cached.resize(offset + size);
    inode.cached.replace(offset, size, bytes, size);
    inode.dirty = true;
    struct stat st {};
    if (::fstat(fd, &st) == 0)
        inode.cachedWritten = st.st_mtim;
    watch->last = std::move(w);
}

// Where the next write will land. It must be asked before the real write, which moves the
// position; with O_APPEND the position does not matter and the end of the file does.
std::size_t OffsetOf(int fd, const Inode& inode) {
    if (::fcntl(fd, F_GETFL) & O_APPEND)
        return inode.cached.size();
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    return at < 0 ? 0 : std::size_t(at);
}

// What became of unsynced bytes: none arrived, all arrived, only the first half of the last write
// did, or all arrived but with the last sector damaged.
enum class Data { Synced, Everything, Prefix, Garbled };

DiskFile FileOf(const Watch& w, int file, Data data) {
    const auto it = w.files.find(file);
    if (it == w.files.end())
        return {};
    const Inode& inode = it->second;
    const auto made = [&](std::string bytes, const timespec& written) {
        return DiskFile{std::move(bytes), inode.link, written.tv_sec, written.tv_nsec};
    };
    // A file without unsynced changes looks the same in all four cases.
    if (data == Data::Synced || !inode.dirty)
        return made(inode.synced, inode.syncedWritten);
    std::string bytes = inode.cached;
    // Only the file of the last write can be torn; other dirty files take their full cached bytes.
    if (data == Data::Everything || !w.last || w.last->file != file)
        return made(std::move(bytes), inode.cachedWritten);
    const LastWrite& l = *w.last;
    const std::size_t end = l.offset + l.size;
    if (data == Data::Prefix) {
        // The first half reached the disk; behind it the file is as it was before the write.
        const std::size_t kept = l.offset + l.size / 2;
        // Puts the overwritten bytes back behind the half that arrived. For 8 bytes written over
        // an 8-byte file, kept is 4 and bytes 4 to 7 return to their old values.
        for (std::size_t i = kept; i < end && i < l.sizeBefore; ++i)
            bytes[i] = l.before[i - l.offset];
        // A write that made the file longer leaves it only as long as the part that arrived, but
        // never shorter than before: 8 bytes appended at offset 6 leave 10.
        if (l.sizeBefore < end)
            bytes.resize(std::max(l.sizeBefore, kept));
        return made(std::move(bytes), inode.cachedWritten);
    }
    // The 512-byte block that holds the write's last byte: an end of 1000 gives 512, so bytes 512
    // to 999 change. The size must not be 0 here, which ImagesNow checks. XOR with a nonzero value
    // is sure to alter each byte it touches.
    const std::size_t sector = (end - 1) / 512 * 512;
    for (std::size_t i = sector; i < sector + 512 && i < bytes.size(); ++i)
        bytes[i] = char(bytes[i] ^ 0x5A);
    return made(std::move(bytes), inode.cachedWritten);
}

// The changes of names since the folder's last sync that reached the disk: the first k of them,
// for every k. A file system that keeps a journal of its own (ext4, XFS, Btrfs) writes them in
// order; one that does not may lose the folder itself, which no save can guard against.
std::vector<std::vector<bool>> NameOutcomes(std::size_t n) {
    std::vector<std::vector<bool>> outcomes;
    // Both ends count, from nothing kept to all kept: two changes give three outcomes, (no, no),
    // (yes, no) and (yes, yes).
    for (std::size_t kept = 0; kept <= n; ++kept) {
        std::vector<bool> reached(n, false);
        std::fill_n(reached.begin(), kept, true);
        outcomes.push_back(std::move(reached));
    }
    return outcomes;
}

// Combines the outcomes for the names with the cases for the bytes, at most four images for each
// outcome; the set drops those that come out equal.
std::set<DiskImage> ImagesNow(const Watch& w) {
    std::set<DiskImage> images;
    for (const std::vector<bool>& reached : NameOutcomes(w.changes.size())) {
        // Starts again from the synced names for each outcome, so that one replay does not carry
        // over into the next.
        std::map<std::string, int> names = w.syncedNames;
        for (std::size_t i = 0; i < reached.size(); ++i) {
            if (!reached[i])
                continue;
            const NameChange& c = w.changes[i];
            if (c.kind == NameChange::Create) {
                names[c.name] = c.file;
            } else if (c.kind == NameChange::Rename) {
                const auto from = names.find(c.name);
                if (from == names.end())
                    continue;
                const int file = from->second;
                names.erase(from);
                names[c.to] = file;
            } else {
                names.erase(c.name);
            }
        }
        for (const Data data : {Data::Synced, Data::Everything, Data::Prefix, Data::Garbled}) {
            // Without a last write there is nothing to tear, and FileOf's arithmetic needs at
            // least one byte.
            if ((data == Data::Prefix || data == Data::Garbled) && (!w.last || w.last->size == 0))
                continue;
            DiskImage image;
            for (const auto& [name, file] : names)
                image[name] = FileOf(w, file, data);
            images.insert(std::move(image));
        }
    }
    return images;
}

// Makes the pending name changes durable, in the order they were made, since a later rename may
// depend on an earlier creation. File contents are untouched: a new file that was never synced
// itself can still come out empty under its durable name.
void FolderSynced() {
    for (const NameChange& c : watch->changes) {
        if (c.kind == NameChange::Create) {
            watch->syncedNames[c.name] = c.file;
        } else if (c.kind == NameChange::Rename) {
            const auto from = watch->syncedNames.find(c.name);
            if (from != watch->syncedNames.end()) {
                const int file = from->second;
                watch->syncedNames.erase(from);
                watch->syncedNames[c.to] = file;
            }
        } else {
            watch->syncedNames.erase(c.name);
        }
    }
    watch->changes.clear();
}

// Makes the bytes durable but not the name, which needs a sync of the folder. A last write to this
// file is dropped, as it can no longer arrive in part.
void FileSynced(int fd, Inode& inode) {
    inode.synced = inode.cached;
    inode.syncedWritten = inode.cachedWritten;
    inode.dirty = false;
    if (watch->last && watch->last->file == *watch->fds[fd])
        watch->last.reset();
}

bool Exists(int dirfd, const char* path) {
    // Links are not followed, so a link to nothing counts as an existing name.
    struct stat st {};
    return ::fstatat(dirfd, path, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The mode argument of an open that creates a file.
mode_t ModeOf(int flags, va_list args) {
    // O_TMPFILE shares bits with O_DIRECTORY, so the whole mask is compared. Without one of these
    // flags the caller need not pass a mode, and reading one would be undefined.
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

int OpenAt(int dirfd, const char* path, int flags, mode_t mode) {
    static const auto real = Real<int (*)(int, const char*, int, ...)>("openat");
    const std::optional<std::string> name = busy ? std::nullopt : NameIn(dirfd, path);
    const bool folder = !busy && IsTheFolder(path);
    if (!name && !folder)
        return real(dirfd, path, flags, mode);
    const bool changes = (flags & (O_CREAT | O_TRUNC)) != 0;
    // Must be asked before the real open, after which a created file would seem to have been there
    // already.
    const bool existed = Exists(dirfd, path);
    // Opening to read, or with O_CREAT on a file that exists, changes nothing on disk and is no
    // moment to cut at.
    if (changes && (!existed || (flags & O_TRUNC)))
        Moment();
    const int fd = real(dirfd, path, flags, mode);
    if (fd >= 0)
        Opened(fd, name.value_or(std::string()), existed, (flags & O_TRUNC) != 0);
    return fd;
}

int RenameIn(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    static const auto real =
        Real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    const auto a = busy ? std::nullopt : NameIn(fromDir, from);
    const auto b = busy ? std::nullopt : NameIn(toDir, to);
    if (!a && !b)
        return real(fromDir, from, toDir, to, flags);
    // Counted when either end lies in the folder; a change of name is recorded only on success and
    // with both ends inside.
    Moment();
    const int result = real(fromDir, from, toDir, to, flags);
    if (result == 0 && a && b)
        watch->changes.push_back({NameChange::Rename, *a, *b, 0});
    return result;
}

int RemoveIn(int dirfd, const char* path, int flags) {
    KEL_REAL(unlinkat);
    const auto name = busy ? std::nullopt : NameIn(dirfd, path);
    if (!name)
        return real(dirfd, path, flags);
    Moment();
    const int result = real(dirfd, path, flags);
    // A removed folder is counted but not recorded, since the model follows regular files only.
    if (result == 0 && !(flags & AT_REMOVEDIR))
        watch->changes.push_back({NameChange::Remove, *name, {}, 0});
    return result;
}

int TempFile(char* templ, int suffixLength, int flags) {
    KEL_REAL(mkostemps);
    const bool inside = !busy && NameIn(AT_FDCWD, templ).has_value();
    if (!inside)
        return real(templ, suffixLength, flags);
    Moment();
    const int fd = real(templ, suffixLength, flags);
    // The name is taken from templ again, because the real call has by now replaced the X
    // characters with the ones it chose.
    if (fd >= 0)
        Opened(fd, *NameIn(AT_FDCWD, templ), false, false);
    return fd;
}

int SyncFd(int fd, int (*real)(int)) {
    Inode* inode = Tracked(fd);
    const bool folder = IsFolderFd(fd);
    if (!inode && !folder)
        return real(fd);
    // Counted before the model is updated, so a cut at a sync still finds the data unsynced.
    Moment();
    // The layer's disk is the one that counts: the real one is not waited for.
    if (folder)
        FolderSynced();
    else
        FileSynced(fd, *inode);
    return 0;
}

} // namespace

PowerCut::PowerCut(std::string dir, std::string store, int cutAt) {
    if (watch)
        throw std::logic_error("one PowerCut at a time");
    // Everything is prepared in a local pointer and published at the end, so the constructor's own
    // reads and links are neither counted nor tracked.
    auto* w = new Watch;
    w->dir = std::move(dir);
    // Links of their own for each PowerCut: a number reused across them would bring back the
    // file of another.
    static int made = 0;
    // The store is a prefix of paths: "/s/" gives "/s/1.3" for file 3 of the first PowerCut.
    if (!store.empty())
        w->store = store + std::to_string(++made) + ".";
    w->cutAt = cutAt;
    struct stat st {};
    if (::stat(w->dir.c_str(), &st) != 0) {
        // The destructor does not run when a constructor throws, so the memory is released here.
        delete w;
        throw std::runtime_error("no folder " + w->dir);
    }
    w->dirIno = st.st_ino;
    for (const auto& entry : std::filesystem::directory_iterator(w->dir)) {
        struct stat file {};
        if (::lstat(entry.path().c_str(), &file) != 0 || !S_ISREG(file.st_mode))
            continue;
        const int id = int(w->files.size()) + 1;
        Inode& inode = w->files[id];
        // What stands in the folder at the start is taken as fully synced, both bytes and names.
        inode.synced = inode.cached = ReadBytes(entry.path().string());
        inode.syncedWritten = inode.cachedWritten = file.st_mtim;
        if (!w->store.empty()) {
            inode.link = w->store + std::to_string(id);
            (void)::link(entry.path().c_str(), inode.link.c_str());
        }
        w->fileOfInode[file.st_ino] = id;
        w->syncedNames[entry.path().filename().string()] = id;
    }
    watch = w;
}

PowerCut::~PowerCut() {
    // The pointer is cleared before the object is deleted; from then on the taken-over calls go
    // straight to the C library.
    delete std::exchange(watch, nullptr);
}

int PowerCut::Calls() const {
    return watch->calls;
}

bool PowerCut::Cut() const {
    return watch->images.has_value();
}

std::set<DiskImage> PowerCut::Images() const {
    busy = true;
    // If the chosen call was not reached, the answer is what a cut right now would leave.
    std::set<DiskImage> images = watch->images ? *watch->images : ImagesNow(*watch);
    busy = false;
    return images;
}

void PutImage(const std::string& dir, const DiskImage& image) {
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        std::filesystem::remove_all(entry.path());
    for (const auto& [name, file] : image) {
        const std::string path = dir + name;
        // The file's inode field is the path of its link in the store. Linking it back restores
        // the same file, not a copy; with no store, or if the link fails, a new file with the same
        // bytes has to do.
        if (file.inode.empty() || ::link(file.inode.c_str(), path.c_str()) != 0) {
            std::ofstream(path, std::ios::binary) << file.bytes;
            continue;
        }
        // The stored file holds whatever was last written to it, which may be later than this
        // image or come from another one, so differing bytes are rewritten through the link.
        if (ReadBytes(path) != file.bytes)
            std::ofstream(path, std::ios::binary | std::ios::trunc) << file.bytes;
        // Sets the write time last, because the rewriting above would change it; the access time
        // is left alone.
        const timespec times[2] = {{0, UTIME_OMIT}, {file.writtenSec, file.writtenNsec}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
}

DiskImage ImageOf(const std::string& dir) {
    // Only the bytes are filled in; the link and the times keep their defaults.
    DiskImage image;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.is_regular_file())
            image[entry.path().filename().string()].bytes = ReadBytes(entry.path().string());
    return image;
}

} // namespace kel::test

// The calls taken over. Each goes straight to the C library unless it concerns the watched folder.

using kel::test::Inode;

extern "C" {

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = kel::test::ModeOf(flags, args);
    va_end(args);
    return kel::test::OpenAt(AT_FDCWD, path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = kel::test::ModeOf(flags, args);
    va_end(args);
    return kel::test::OpenAt(dirfd, path, flags, mode);
}

// Code built for large files calls the names with 64, so these must lead to the same functions or
// such opens would go unseen.
int open64(const char* path, int flags, ...) __attribute__((alias("open")));
int openat64(int dirfd, const char* path, int flags, ...) __attribute__((alias("openat")));

int mkostemps(char* templ, int suffixLength, int flags) {
    return kel::test::TempFile(templ, suffixLength, flags);
}

int mkostemp(char* templ, int flags) {
    return kel::test::TempFile(templ, 0, flags);
}

int mkstemp(char* templ) {
    return kel::test::TempFile(templ, 0, 0);
}

ssize_t write(int fd, const void* bytes, size_t size) {
    KEL_REAL(write);
    Inode* inode = kel::test::Tracked(fd);
    if (!inode)
        return real(fd, bytes, size);
    kel::test::Moment();
    const std::size_t offset = kel::test::OffsetOf(fd, *inode);
    const ssize_t n = real(fd, bytes, size);
    // Records the count the system accepted, which may be less than size; a failed write changes
    // nothing in the model.
    if (n > 0)
        kel::test::Written(fd, *inode, offset, static_cast<const char*>(bytes), std::size_t(n));
    return n;
}

ssize_t pwrite(int fd, const void* bytes, size_t size, off_t offset) {
    KEL_REAL(pwrite);
    Inode* inode = kel::test::Tracked(fd);
    if (!inode)
        return real(fd, bytes, size, offset);
    kel::test::Moment();
    const ssize_t n = real(fd, bytes, size, offset);
    if (n > 0)
        kel::test::Written(fd, *inode, std::size_t(offset), static_cast<const char*>(bytes),
                           std::size_t(n));
    return n;
}

ssize_t pwrite64(int fd, const void* bytes, size_t size, off_t offset) {
    return pwrite(fd, bytes, size, offset);
}

ssize_t copy_file_range(int in, off_t* inOffset, int out, off_t* outOffset, size_t size,
                        unsigned flags) {
    KEL_REAL(copy_file_range);
    Inode* inode = kel::test::Tracked(out);
    if (!inode)
        return real(in, inOffset, out, outOffset, size, flags);
    kel::test::Moment();
    // Both offsets are taken before the real call, which advances them.
    const off_t from = inOffset ? *inOffset : ::lseek(in, 0, SEEK_CUR);
    const std::size_t to = outOffset ? std::size_t(*outOffset) : kel::test::OffsetOf(out, *inode);
    const ssize_t n = real(in, inOffset, out, outOffset, size, flags);
    if (n > 0) {
        // The copied bytes never pass through the program, so they are read back from the source;
        // pread leaves its position where it is.
        std::string bytes(std::size_t(n), '\0');
        if (::pread(in, bytes.data(), bytes.size(), from) == n)
            kel::test::Written(out, *inode, to, bytes.data(), bytes.size());
    }
    return n;
}

int ftruncate(int fd, off_t size) noexcept {
    KEL_REAL(ftruncate);
    Inode* inode = kel::test::Tracked(fd);
    if (!inode)
        return real(fd, size);
    kel::test::Moment();
    const int result = real(fd, size);
    if (result == 0) {
        // Shrinks the cached copy or grows it with zeros, as the real call does.
        inode->cached.resize(std::size_t(size));
        inode->dirty = true;
        kel::test::watch->last.reset();
    }
    return result;
}

int fsync(int fd) {
    KEL_REAL(fsync);
    return kel::test::SyncFd(fd, real);
}

int fdatasync(int fd) {
    KEL_REAL(fdatasync);
    return kel::test::SyncFd(fd, real);
}

int close(int fd) {
    KEL_REAL(close);
    // The descriptor is forgotten before the real close, after which the system may give the same
    // number to an unrelated file. Closing syncs nothing and is not counted.
    if (kel::test::watch && !kel::test::busy)
        kel::test::watch->fds.erase(fd);
    return real(fd);
}

int rename(const char* from, const char* to) noexcept {
    return kel::test::RenameIn(AT_FDCWD, from, AT_FDCWD, to, 0);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) noexcept {
    return kel::test::RenameIn(fromDir, from, toDir, to, 0);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) noexcept {
    return kel::test::RenameIn(fromDir, from, toDir, to, flags);
}

int unlink(const char* path) noexcept {
    return kel::test::RemoveIn(AT_FDCWD, path, 0);
}

int unlinkat(int dirfd, const char* path, int flags) noexcept {
    return kel::test::RemoveIn(dirfd, path, flags);
}

} // extern "C"
