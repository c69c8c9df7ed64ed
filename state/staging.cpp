#include "state/staging.h"

#include "common/error.h"
#include "common/write_all.h"
#include "state/fault_hook.h"
#include "state/input_file.h"
#include "state/new_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

namespace kel {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

// Room for the random part and the suffix within the 255 bytes a name may have.
constexpr std::size_t kMaxBaseInTempName = 200;

// Built from the left: GCC 12 warns falsely (-Wrestrict) on a text put in front of a temporary
// string.
std::string TempPrefixOf(const std::string& target) {
    std::string prefix = ".";
    prefix.append(target, 0, kMaxBaseInTempName);
    prefix += '.';
    return prefix;
}

// The permission bits a new file gets: 0666 less the process's umask, which can only be read
// by setting it.
mode_t NewFileMode() {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666 & ~mask;
}

UniqueFd OpenForReading(int dirFd) {
    return UniqueFd(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

} // namespace

std::string AsideNameOf(const std::string& temp) {
    return temp.substr(0, temp.size() - 4) + ".bak";
}

bool IsStagedNameOf(const std::string& target, const std::string& candidate) {
    const std::string prefix = TempPrefixOf(target);
    if (!candidate.starts_with(prefix))
        return false;
    const std::string_view rest = std::string_view(candidate).substr(prefix.size());
    // "tmp" alone: the fixed name earlier versions of the program staged under.
    if (rest == "tmp")
        return true;
    return rest.size() == kRandomPartSize + 4 && IsRandomPart(rest.substr(0, kRandomPartSize)) &&
           (rest.ends_with(".tmp") || rest.ends_with(".bak"));
}

bool IsTempNameOf(const std::string& target, const std::string& candidate) {
    return IsStagedNameOf(target, candidate) && candidate.ends_with(".tmp") &&
           candidate.size() == TempPrefixOf(target).size() + kRandomPartSize + 4;
}

bool IsJournalName(std::string_view name) {
    return name.starts_with(kJournalPrefix) && IsRandomPart(name.substr(kJournalPrefix.size()));
}

Error CreateFailure(FileMessages messages, const std::string& path) {
    return ErrorWith(messages == FileMessages::Settings ? kUnableToWriteTo : kCannotCreateFile,
                     path);
}

Error WriteFailure(FileMessages messages, const std::string& path) {
    return messages == FileMessages::Settings ? ErrorWith(kUnableToWriteTo, path)
                                              : Error(kStreamWriteError);
}

StagingFolder::StagingFolder(UniqueFd dir, std::string path)
    : dir_(std::move(dir)), path_(std::move(path)) {
    struct stat st {};
    if (::fstat(dir_.Get(), &st) == 0)
        id_ = {st.st_dev, st.st_ino};
}

const std::vector<std::string>& StagingFolder::Names() {
    if (std::exchange(scanned_, true))
        return names_;
    const UniqueFd fd = OpenForReading(dir_.Get());
    DIR* const folder = fd ? ::fdopendir(::dup(fd.Get())) : nullptr;
    if (!folder)
        return names_;
    const std::unique_ptr<DIR, int (*)(DIR*)> closer(folder, ::closedir);
    // Only names a save may have left matter: they all begin with a dot.
    while (const dirent* entry = ::readdir(folder))
        if (entry->d_name[0] == '.')
            names_.emplace_back(entry->d_name);
    return names_;
}

std::vector<std::string> StagingFolder::OwnJournals() {
    std::vector<std::string> journals;
    for (const std::string& name : Names())
        if (IsJournalName(name) && IsOwnRegularFile(Fd(), name))
            journals.push_back(name);
    return journals;
}

std::vector<std::string> StagingFolder::ForeignJournals() {
    std::vector<std::string> journals;
    for (const std::string& name : Names()) {
        if (IsJournalName(name) && RegularFileId(Fd(), name) && !IsOwnRegularFile(Fd(), name))
            journals.push_back(name);
    }
    return journals;
}

void StagingFolder::SweepLeftoversOf(const std::string& target, const std::set<std::string>& keep) {
    for (const std::string& name : Names())
        if (IsStagedNameOf(target, name) && !keep.contains(name) && IsOwnRegularFile(Fd(), name))
            ::unlinkat(Fd(), name.c_str(), 0);
}

void SyncFolder(int dirFd) {
    const UniqueFd fd = OpenForReading(dirFd);
    if (fd)
        (void)::fsync(fd.Get());
}

void StagingFolder::Sync() const {
    SyncFolder(dir_.Get());
}

StagedFile::StagedFile(std::string path, const StagingFolder& folder, std::string name,
                       FileMessages messages)
    : path_(std::move(path)), folder_(folder), name_(std::move(name)), messages_(messages) {
    const int dir = folder_.Fd();
    struct stat old {};
    const bool hasOld = ::fstatat(dir, name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    // Only a regular file is replaced: a folder would refuse the rename after other files were
    // already replaced, and a device or a pipe is nothing a save should take the place of. A
    // read-only file stays read-only, as it would for a plain overwrite.
    if (hasOld && (!S_ISREG(old.st_mode) || ::faccessat(dir, name_.c_str(), W_OK, AT_EACCESS) != 0))
        Fail(CreateFailure());
    if (InjectedFault(FileStep::Create, path_) != 0)
        Fail(CreateFailure());
    // The aside name that goes with it is free as well.
    fd_ = CreateNewFile(dir, TempPrefixOf(name_), ".tmp", 0600, temp_, ".bak");
    if (!fd_)
        Fail(CreateFailure());
    owned_ = true;
    if (hasOld) {
        // Owner and group carry over where this user may give them; root keeps them all.
        if (::fchown(fd_.Get(), old.st_uid, old.st_gid) != 0)
            (void)!::fchown(fd_.Get(), uid_t(-1), old.st_gid);
        (void)::fchmod(fd_.Get(), old.st_mode & 07777);
    } else {
        (void)::fchmod(fd_.Get(), NewFileMode());
    }
    buffer_.reserve(kChunk);
}

StagedFile::~StagedFile() {
    fd_ = UniqueFd();
    if (owned_)
        ::unlinkat(folder_.Fd(), temp_.c_str(), 0);
}

void StagedFile::Fail(const Error& failure) {
    fd_ = UniqueFd();
    if (owned_)
        ::unlinkat(folder_.Fd(), temp_.c_str(), 0);
    owned_ = false;
    throw failure;
}

void StagedFile::Write(std::string_view bytes) {
    if (buffer_.size() + bytes.size() > kChunk)
        Flush();
    if (bytes.size() >= kChunk)
        WriteOut(bytes);
    else
        buffer_.append(bytes);
}

void StagedFile::CopyFrom(InputFile& file, std::size_t from, std::size_t size) {
    Flush();
    if (InjectedFault(FileStep::Write, path_) != 0 || !file.CopyTo(fd_.Get(), from, size))
        Fail(WriteFailure(messages_, path_));
}

void StagedFile::Flush() {
    WriteOut(buffer_);
    buffer_.clear();
}

void StagedFile::WriteOut(std::string_view bytes) {
    if (InjectedFault(FileStep::Write, path_) != 0 || !WriteAll(fd_.Get(), bytes))
        Fail(WriteFailure(messages_, path_));
}

void StagedFile::Finish() {
    Flush();
    (void)::sync_file_range(fd_.Get(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

void StagedFile::Sync() {
    struct stat st {};
    if (InjectedFault(FileStep::Sync, path_) != 0 || ::fsync(fd_.Get()) != 0 ||
        ::fstat(fd_.Get(), &st) != 0)
        Fail(WriteFailure(messages_, path_));
    id_ = IdOf(st);
    fd_ = UniqueFd();
}

} // namespace kel
