/*
 * Makes a new file under a random name in an open folder and returns it open, together with that
 * name. CreateNewFile draws a fresh random part for each try and leaves it to the exclusive open
 * to settle whether the name is free. IsRandomPart recognises such parts by the same length and
 * letters, so changing either makes names from before the change unknown to it.
 */
#include "state/new_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace kel {

namespace {

constexpr std::string_view kLetters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr int kTries = 100;

// Fresh from the system each time: a forked process must not make the names its parent makes.
std::string RandomPart() {
    unsigned char bytes[kRandomPartSize] = {};
    (void)!::getrandom(bytes, sizeof bytes, 0);
    std::string part(kRandomPartSize, ' ');
    for (std::size_t i = 0; i < part.size(); ++i)
        part[i] = kLetters[bytes[i] % kLetters.size()];
    return part;
}

} // namespace

bool IsRandomPart(std::string_view s) {
    return s.size() == kRandomPartSize && std::all_of(s.begin(), s.end(), [](char c) {
               return kLetters.find(c) != std::string_view::npos;
           });
}

UniqueFd CreateNewFile(int dirFd, std::string_view prefix, std::string_view suffix, mode_t mode,
                       std::string& name, std::string_view freeSuffix) {
    for (int i = 0; i < kTries; ++i) {
        const std::string random = RandomPart();
        std::string candidate = std::string(prefix) + random + std::string(suffix);
        struct stat st {};
        // Links are not followed, so even one that leads nowhere counts as a taken name.
        if (!freeSuffix.empty() &&
            ::fstatat(dirFd, (std::string(prefix) + random + std::string(freeSuffix)).c_str(), &st,
                      AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        UniqueFd fd(::openat(dirFd, candidate.c_str(),
                             O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (fd) {
            name = std::move(candidate);
            return fd;
        }
        // Only a taken name is worth another try; other errors would most likely meet the next
        // name too.
        if (errno != EEXIST)
            return fd;
    }
    return UniqueFd();
}

} // namespace kel
