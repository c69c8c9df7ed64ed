#pragma once
// Large files for restore tests and benchmarks, made quickly: sparse when all NULs, otherwise
// written in blocks of a repeated pattern.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace kel::test {

inline constexpr long long kMB = 1024 * 1024;

// `size` bytes of `pattern` repeated, the last copy possibly cut.
inline void WriteLargeFile(const std::string& path, long long size, const std::string& pattern) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot create " + path);
    bool ok = true;
    if (pattern.find_first_not_of('\0') == std::string::npos) {
        ok = ::ftruncate(fd, size) == 0;
    } else {
        std::string block;
        while (block.size() < std::size_t(kMB))
            block += pattern;
        for (long long left = size; ok && left > 0;) {
            const auto n = ::write(fd, block.data(),
                                   std::size_t(std::min<long long>(left, (long long)block.size())));
            ok = n > 0;
            left -= n;
        }
    }
    ::close(fd);
    if (!ok)
        throw std::runtime_error("cannot write " + path);
}

// The bytes 0x80 ... 0xFF once each.
inline std::string HighBytes() {
    std::string bytes;
    for (int b = 0x80; b <= 0xFF; ++b)
        bytes += char(b);
    return bytes;
}

} // namespace kel::test
