#include "state/step_log.h"

#include "common/error.h"
#include "common/write_all.h"
#include "state/saved_files.h"
#include "table/history.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <optional>

namespace kel {
namespace {

constexpr std::string_view kMagic = "KELSTEPS";
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kHeaderBytes = 8 + 4 + 1 + 8 * 4 + 4;
constexpr std::size_t kRecordHead = 8; // length, checksum
// A disk that loses power while it writes a sector may garble all of it: each append begins a
// sector of its own, so that what was synced before shares no sector with it. The header has
// the first sector; zeros fill each sector's end.
constexpr std::size_t kSector = 512;

std::size_t Padding(std::size_t size) {
    return (kSector - size % kSector) % kSector;
}

void PutNumber(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

std::uint64_t GetNumber(std::string_view in, std::size_t pos, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= std::uint64_t(static_cast<unsigned char>(in[pos + i])) << (8 * i);
    return value;
}

std::uint32_t Checksum(std::string_view bytes) {
    return std::uint32_t(crc32_z(crc32_z(0, nullptr, 0),
                                 reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

// What the file belongs to: the settings file as it is now, or none.
std::string Header(const std::string& baseDir) {
    std::optional<FileId> id;
    if (const std::optional<Place> place = FindPlace(baseDir + kSettingsFileName))
        id = RegularFileId(place->dir.Get(), place->name);
    std::string out(kMagic);
    PutNumber(out, kVersion, 4);
    out += char(id ? 1 : 0);
    const FileId none;
    const FileId& f = id ? *id : none;
    PutNumber(out, std::uint64_t(f.ino), 8);
    PutNumber(out, std::uint64_t(f.size), 8);
    PutNumber(out, std::uint64_t(f.writtenSec), 8);
    PutNumber(out, std::uint64_t(f.writtenNsec), 8);
    PutNumber(out, Checksum(out), 4);
    out.resize(kSector);
    return out;
}

std::string Framed(std::string_view record) {
    std::string out;
    PutNumber(out, record.size(), 4);
    PutNumber(out, Checksum(record), 4);
    out += record;
    return out;
}

bool ReadWhole(int fd, std::size_t size, std::string& out) {
    out.resize(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fd, out.data() + done, size - done, off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

// The folder, open so that its names can be synced.
UniqueFd OpenForSync(const std::string& dir) {
    return UniqueFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

} // namespace

std::string StepLog::Start(const std::string& baseDir, StringGrid& grid, std::string& speedText) {
    baseDir_ = baseDir;
    path_ = baseDir + kFileName;
    on_ = false;
    restarted_ = false;
    othersFile_ = false;
    pending_.clear();
    fd_ = UniqueFd();
    MakeFolder(baseDir);
    dir_ = OpenForSync(baseDir);
    if (!dir_)
        return {};
    UniqueFd fd(openat(dir_.Get(), kFileName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd && errno == ENOENT) {
        Create({});
        return {};
    }
    const char* why = nullptr;
    struct stat st {};
    std::string bytes;
    std::size_t kept = 0; // bytes of whole records replayed
    if (!fd || fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        why = kStepsNotRegular;
    else if (st.st_uid != geteuid())
        why = kStepsOtherUser;
    else if (std::size_t(st.st_size) > kMaxBytes)
        why = kStepsTooLarge;
    else if (flock(fd.Get(), LOCK_SH | LOCK_NB) != 0) {
        othersFile_ = true; // another copy keeps its steps here: neither replayed nor touched
        return {};
    } else if (!ReadWhole(fd.Get(), std::size_t(st.st_size), bytes))
        why = kStepsUnreadable;
    else if (bytes.size() < kSector ||
             bytes.compare(0, kHeaderBytes, Header(baseDir), 0, kHeaderBytes) != 0)
        why = kStepsOtherFiles;
    else {
        std::size_t pos = kSector;
        while (pos < bytes.size()) {
            const std::size_t rest = bytes.size() - pos;
            const std::size_t length = rest >= 4 ? GetNumber(bytes, pos, 4) : 0;
            if (pos % kSector != 0 && length == 0) {
                // The zeros after an append, up to the next sector.
                const std::size_t next = pos + Padding(pos);
                if (next > bytes.size() || bytes.find_first_not_of('\0', pos) < next)
                    break;
                pos = next;
                continue;
            }
            if (rest < kRecordHead)
                break;
            const auto sum = std::uint32_t(GetNumber(bytes, pos + 4, 4));
            if (length > bytes.size() - pos - kRecordHead)
                break;
            const std::string_view record =
                std::string_view(bytes).substr(pos + kRecordHead, length);
            if (Checksum(record) != sum || !ApplyStepRecord(grid, speedText, record))
                break;
            pos += kRecordHead + length;
        }
        kept = pos - kSector;
        if (pos != bytes.size() || pos % kSector != 0) // an append that did not end
            why = kStepsTorn;
    }
    fd = UniqueFd();
    if (!why) {
        // Kept as it is: the next steps go after the last one.
        fd_ = UniqueFd(openat(dir_.Get(), kFileName, O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
        if (fd_ && flock(fd_.Get(), LOCK_EX | LOCK_NB) == 0) {
            size_ = bytes.size();
            on_ = true;
        } else {
            fd_ = UniqueFd();
        }
        return {};
    }
    // The file is set aside under a name of its own, the steps replayed from it (if any) go to a
    // new one, and only then is the old name given to the new file.
    const std::string aside =
        std::string(kFileName) + ".aside-" + std::to_string(std::time(nullptr));
    const std::string text = WithArgs(kStepsSetAside, {why, baseDir + aside});
    if (linkat(dir_.Get(), kFileName, dir_.Get(), aside.c_str(), 0) != 0 &&
        renameat(dir_.Get(), kFileName, dir_.Get(), aside.c_str()) != 0)
        return WithArgs(kStepsNotSetAside, {why, path_});
    try {
        Create(kept ? std::string_view(bytes).substr(kSector, kept) : std::string_view());
    } catch (const Error&) {
        return text + kStepsNotKeptFromNow;
    }
    return text;
}

void StepLog::Add(std::string_view record) {
    if (on_ && !restarted_)
        pending_ += Framed(record);
}

void StepLog::Flush() {
    restarted_ = false;
    if (!on_ || pending_.empty())
        return;
    std::string records = std::move(pending_);
    pending_.clear();
    records.resize(records.size() + Padding(records.size()));
    if (size_ + records.size() > kMaxBytes || lseek(fd_.Get(), off_t(size_), SEEK_SET) < 0 ||
        !WriteAll(fd_.Get(), records) || fdatasync(fd_.Get()) != 0) {
        on_ = false;
        // A record half written would hide those after it: cut back to the last whole one.
        if (ftruncate(fd_.Get(), off_t(size_)) == 0)
            fdatasync(fd_.Get());
        throw ErrorWith(kUnableToWriteTo, path_);
    }
    size_ += records.size();
}

void StepLog::Restart() {
    pending_.clear();
    restarted_ = true;
    if (baseDir_.empty() || othersFile_)
        return;
    if (!dir_)
        dir_ = OpenForSync(baseDir_);
    if (dir_)
        Create({});
}

// A new file under a name of its own, synced, then put in place of the old one.
void StepLog::Create(std::string_view records) {
    on_ = false;
    fd_ = UniqueFd();
    const std::string temp = std::string(kFileName) + ".new";
    unlinkat(dir_.Get(), temp.c_str(), 0);
    UniqueFd fd(openat(dir_.Get(), temp.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    std::string bytes = Header(baseDir_);
    bytes += records;
    bytes.resize(bytes.size() + Padding(bytes.size()));
    if (!fd || flock(fd.Get(), LOCK_EX | LOCK_NB) != 0 || !WriteAll(fd.Get(), bytes) ||
        fdatasync(fd.Get()) != 0 ||
        renameat(dir_.Get(), temp.c_str(), dir_.Get(), kFileName) != 0 || fsync(dir_.Get()) != 0) {
        if (fd)
            unlinkat(dir_.Get(), temp.c_str(), 0);
        throw ErrorWith(kUnableToWriteTo, path_);
    }
    fd_ = std::move(fd);
    size_ = bytes.size();
    on_ = true;
}

} // namespace kel
