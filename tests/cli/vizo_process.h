#pragma once
// vizo run as a program of its own: started with its output on pipes,
// collected until it ends (killed after a timeout), with its CPU time as
// the kernel counted it and its peak memory.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "support/process_usage.h"

extern char** environ;

struct Child {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
};

// A pseudo-terminal for a child's stderr: the child writes to the slave,
// the test reads what a terminal would show from the master. Raw, so that
// the bytes arrive as written ("\n" is not made "\r\n").
inline bool OpenTerminal(int& master, int& slave)
{
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
    slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    if (slave < 0 || tcgetattr(slave, &t) != 0) return false;
    cfmakeraw(&t);
    return tcsetattr(slave, TCSANOW, &t) == 0;
}

// Where a started vizo's standard descriptors go, beyond Spawn's pipes.
struct SpawnIo {
    // stdout and stderr both on one pseudo-terminal, as in a person's
    // terminal: what it shows comes back as Child::out (Child::err ends at
    // once).
    bool bothOnTerminal = false;
    // stdout to this file instead of a pipe ("/dev/full", "/dev/null").
    std::string stdoutPath;
    // stdout's pipe with its reader gone before vizo writes (a closed pipe).
    bool stdoutReaderGone = false;
    // No stdin at all (a shell's <&-).
    bool closeStdin = false;
    // No stdout at all (a shell's >&-).
    bool closeStdout = false;
};

// Starts vizo with the arguments; portTemplate, when given, replaces the
// port names it tries (VIZO_PORT_TEMPLATE). stderr goes to a pipe, or to a
// pseudo-terminal with stderrOnTerminal; io says what else differs.
inline Child Spawn(const std::vector<std::string>& args, const std::string& portTemplate = "",
                   bool stderrOnTerminal = false, const SpawnIo& io = {})
{
    int outPipe[2], errPipe[2];
    if (io.bothOnTerminal) {
        if (!OpenTerminal(outPipe[0], outPipe[1]) || pipe(errPipe) != 0) return {};
    } else {
        if (pipe(outPipe) != 0) return {};
        if (stderrOnTerminal ? !OpenTerminal(errPipe[0], errPipe[1]) : pipe(errPipe) != 0) return {};
    }
    if (!io.stdoutPath.empty()) {
        close(outPipe[1]);
        outPipe[1] = open(io.stdoutPath.c_str(), O_WRONLY | O_CLOEXEC);
        if (outPipe[1] < 0) return {};
    }
    if (io.stdoutReaderGone) {
        close(outPipe[0]);
        outPipe[0] = open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (io.closeStdout) {
        posix_spawn_file_actions_addclose(&actions, 1);
        posix_spawn_file_actions_addclose(&actions, outPipe[1]);
    } else {
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    }
    posix_spawn_file_actions_adddup2(&actions, io.bothOnTerminal ? outPipe[1] : errPipe[1], 2);
    if (io.closeStdin) posix_spawn_file_actions_addclose(&actions, 0);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    std::string program = VIZO_PATH;
    std::vector<std::string> copy = args;
    std::vector<char*> argv{program.data()};
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::string(*e).rfind("VIZO_PORT_TEMPLATE=", 0) != 0) env.emplace_back(*e);
    }
    if (!portTemplate.empty()) env.push_back("VIZO_PORT_TEMPLATE=" + portTemplate);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    Child r;
    if (posix_spawn(&r.pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) r.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    r.out = outPipe[0];
    r.err = errPipe[0];
    return r;
}

struct Ended {
    int code = -1;   // -1: killed, or ended by a signal
    int signal = 0;  // the signal that ended it, if one did
    std::string out, err;
    double cpuSeconds = 0;  // user and system time of the program
    // Its largest resident size, as seen while it ran (the kernel's count at
    // its end would also hold that of this process, which it shared until
    // it started vizo).
    long peakKb = 0;
};

// Collects both outputs until the program ends; kills it after the timeout.
inline Ended Finish(Child r, std::chrono::milliseconds timeout)
{
    Ended e;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool outOpen = true, errOpen = true;
    while ((outOpen || errOpen) && std::chrono::steady_clock::now() < deadline) {
        e.peakKb = std::max(e.peakKb, UsageOf(r.pid).peakKiB);
        pollfd p[2] = {{outOpen ? r.out : -1, POLLIN, 0}, {errOpen ? r.err : -1, POLLIN, 0}};
        if (poll(p, 2, 20) <= 0) continue;
        char buffer[4096];
        for (int i = 0; i < 2; ++i) {
            if (!(p[i].revents & (POLLIN | POLLHUP))) continue;
            const ssize_t n = read(p[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                (i == 0 ? outOpen : errOpen) = false;
                continue;
            }
            (i == 0 ? e.out : e.err).append(buffer, static_cast<std::size_t>(n));
        }
    }
    int status = 0;
    if (outOpen || errOpen) kill(r.pid, SIGKILL);
    rusage usage{};
    wait4(r.pid, &status, 0, &usage);
    close(r.out);
    close(r.err);
    e.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    e.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    e.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return e;
}
