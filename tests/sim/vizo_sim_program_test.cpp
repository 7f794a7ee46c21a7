// vizo-sim as a program: started, found through its link, stopped by signal.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

#include "pty_client.h"

// Passed to posix_spawn so children run with the test's own environment.
extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// pid stays -1 when spawning fails; out is the read end of a pipe carrying the child's standard
// output.
struct Child {
    pid_t pid = -1;
    int out = -1;
};

// Runs the program at VIZO_SIM_PATH with args, its standard output dup'd onto the pipe's write
// end. The parent then closes its copy of the write end, so reads see end of file once the child
// is gone. args is copied because argv needs non-const char pointers. If pipe fails, both fields
// stay -1.
Child Spawn(const std::vector<std::string>& args)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv;
    std::string program = VIZO_SIM_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    Child c;
    if (posix_spawn(&c.pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) c.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    c.out = pipeFds[0];
    return c;
}

// Reads one byte at a time, waiting in 50 ms polls, until a newline, end of file, an error or the
// deadline. The newline is dropped, and a timeout returns the partial line.
std::string ReadLine(int fd, std::chrono::milliseconds timeout)
{
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char c;
        if (read(fd, &c, 1) != 1 || c == '\n') break;
        line += c;
    }
    return line;
}

// Waits for the child's end; -1 if it did not end in time.
int ExitCode(pid_t pid, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // An end by signal is reported as 128.
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        std::this_thread::sleep_for(10ms);
    }
    // On timeout the child is killed and reaped, so no process is left running.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

class VizoSimProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vizo-simprog-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string dir;
};

TEST_F(VizoSimProgram, PrintsItsSlaveServesOnTheLinkAndRemovesItOnSignal)
{
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        // The vizo folder does not exist yet; the program must create it.
        const std::string link = dir + "/vizo/port0";  // the folder is made as needed
        Child child =
            Spawn({"--link", link, "--no-pacing", "--latency", "0", "--serial", "P00000001", "--model", "QSKA"});
        ASSERT_GT(child.pid, 0);
        const std::string slave = ReadLine(child.out, 5s);
        // rfind at position 0 tests for a prefix.
        EXPECT_EQ(slave.rfind("/dev/pts/", 0), 0u) << slave;
        EXPECT_EQ(fs::read_symlink(link).string(), slave);
        {
            simtest::PtyClient port(link);
            const std::string id = port.Exchange("#SN$", 28);
            ASSERT_EQ(id.size(), 28u);
            // The serial sits at offset 8, nine bytes long.
            EXPECT_EQ(id.substr(8, 9), "P00000001");
            EXPECT_EQ(id.substr(21, 4), "QSKA");
        }
        // Both signals must give exit code 0 and remove the link.
        kill(child.pid, sig);
        EXPECT_EQ(ExitCode(child.pid, 5s), 0);
        close(child.out);
        struct stat st {};
        EXPECT_NE(lstat(link.c_str(), &st), 0) << "link left behind";
    }
}

TEST_F(VizoSimProgram, StartedWithoutStandardStreamsItsTerminalTakesNoneOfTheirPlaces)
{
    // Descriptors 0 to 2 closed: each is /dev/null before the terminal is
    // opened, so what it prints never goes into the line.
    const std::string link = dir + "/port0";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child starts with descriptors 0, 1 and 2 all closed.
    for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_addclose(&actions, fd);
    std::string program = VIZO_SIM_PATH;
    std::string linkOption = "--link=" + link;
    char* argv[] = {program.data(), linkOption.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Waits up to 500 × 10 ms = 5 s for the link to appear.
    for (int i = 0; i < 500 && !fs::exists(link); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(fs::exists(link));
    for (int fd = 0; fd <= 2; ++fd) {
        SCOPED_TRACE(fd);
        std::error_code ec;
        // /proc/<pid>/fd/<n> is a link to what the descriptor has open.
        EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), ec).string(),
                  "/dev/null");
    }
    {
        simtest::PtyClient port(link);
        EXPECT_EQ(port.Exchange("#SN$", 28).size(), 28u);
    }
    kill(pid, SIGTERM);
    EXPECT_EQ(ExitCode(pid, 5s), 0);
}

TEST_F(VizoSimProgram, HelpAndBadOptions)
{
    Child help = Spawn({"--help"});
    EXPECT_EQ(ReadLine(help.out, 5s).rfind("Usage: vizo-sim", 0), 0u);
    EXPECT_EQ(ExitCode(help.pid, 5s), 0);
    close(help.out);

    // An option where a value should be is refused, not taken as the value.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--frobnicate"}, std::vector<std::string>{"--link", "--no-pacing"}}) {
        Child bad = Spawn(args);
        // Bad options must end the program with code 2.
        EXPECT_EQ(ExitCode(bad.pid, 5s), 2) << args[0];
        close(bad.out);
    }

    // A link path taken by an ordinary file is refused, and the file kept.
    const std::string taken = dir + "/port0";
    {
        std::ofstream(taken) << "x";
    }
    Child refused = Spawn({"--link", taken});
    // A refused link path ends it with code 1.
    EXPECT_EQ(ExitCode(refused.pid, 5s), 1);
    close(refused.out);
    EXPECT_TRUE(fs::is_regular_file(taken));
}

}  // namespace
