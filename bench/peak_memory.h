#pragma once
// The resident set of this process as /proc reports it, and a reset of its high-water mark, for
// benchmarks that measure peak memory.

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace kel::bench {

// A line "<field>: <n> kB" of /proc/self/status; -1 when there is none.
inline long StatusKb(const char* field) {
    long kb = -1;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const std::size_t n = std::strlen(field);
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, field, n) == 0 && line[n] == ':')
                kb = std::atol(line + n + 1);
        std::fclose(f);
    }
    return kb;
}

// Hands memory freed earlier back to the system and resets VmHWM to the current resident set,
// which it returns.
inline long ResetPeakKb() {
    ::malloc_trim(0);
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
    return StatusKb("VmRSS");
}

// How far the resident set grows while `work` runs, in kB, measured in a child process of its
// own, so that what earlier runs left behind does not count.
inline long PeakGrowthKb(const std::function<void()>& work) {
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        const long before = ResetPeakKb();
        work();
        const long growth = StatusKb("VmHWM") - before;
        (void)!::write(fds[1], &growth, sizeof growth);
        ::_exit(0);
    }
    ::close(fds[1]);
    long growth = -1;
    if (::read(fds[0], &growth, sizeof growth) != sizeof growth)
        growth = -1;
    ::close(fds[0]);
    ::waitpid(child, nullptr, 0);
    return growth;
}

} // namespace kel::bench
