#pragma once
// Runs a piece of a test in a forked child, for what must not touch the test
// process itself: resource limits, exhausted descriptors, signals.

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

// Runs `body` in a child process and returns the text it returned, or
// "signal N" when the child was ended by a signal.
inline std::string runInChild(const std::function<std::string()>& body)
{
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const std::string text = body();
        (void)!::write(fds[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return text;
}

// What `step` threw, or "" when it returned.
inline std::string messageOf(const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}
