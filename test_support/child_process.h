#pragma once
// Running a piece of a test in a forked child process: for saves that could hang, crash or must
// run as another user. Header only.

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

namespace kel::test {

// The user the tests take for "another user" when they run as root.
inline constexpr uid_t kNobody = 65534;

// The text fn gives in a child process that an alarm ends after `seconds`, as `nobody` when
// asked; nullopt when the child could not become that user or did not end by itself.
inline std::optional<std::string> AnswerOfChild(const std::function<std::string()>& fn,
                                                unsigned seconds, bool asNobody = false) {
    int out[2];
    if (::pipe(out) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        ::alarm(seconds);
        if (asNobody &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
             ::setresuid(kNobody, kNobody, kNobody) != 0))
            ::_exit(1);
        const std::string answer = fn();
        (void)!::write(out[1], answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(out[1]);
    std::string answer;
    char buf[512];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        answer.append(buf, std::size_t(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return answer;
}

} // namespace kel::test
