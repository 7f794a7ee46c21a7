/*
 * A test-side device on a pseudo-terminal. The constructor opens the master, keeps its own raw
 * slave descriptor open and starts a thread running Run at device priority. Run writes each
 * scheduled piece whose time has come, polls the master for input with the mutex released, and
 * feeds every byte it reads to TakeByte. TakeByte assembles commands, logs them and schedules the
 * reply queued for them. Test threads reach answers, schedule, commands and received only under
 * the same mutex, and changed wakes waiters when a command arrives or the line closes.
 */
#include "support/pty_peer.h"

#include "sim/virtual_subwoofer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace {
// A command whose second byte is '<' is complete at exactly this length, so a '$' inside such a
// page does not end it.
constexpr std::size_t kPageLength = 228;
}

PtyPeer::PtyPeer()
{
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) throw std::runtime_error("no pseudo-terminal");
    path = ::ptsname(master);
    // Keep a slave descriptor of our own, raw, as a device emulator does:
    // the code under test may then close and reopen the port freely.
    slave = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) throw std::runtime_error("cannot open the slave side");
    termios t{};
    ::tcgetattr(slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    thread = std::thread([this] {
        sim::RunAtDevicePriority();  // it plays a device, as the virtual unit does
        Run();
    });
}

PtyPeer::~PtyPeer()
{
    {
        std::lock_guard lock(mutex);
        // Set under the lock so that Run, even while waiting after a hang-up, sees it once
        // notified; the join comes before CloseLine so the thread is done with the descriptors.
        stopping = true;
    }
    changed.notify_all();
    thread.join();
    std::lock_guard lock(mutex);
    CloseLine();
}

void PtyPeer::CloseLine()
{
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
    master = slave = -1;
    hungUp = true;
}

bool PtyPeer::LineSettings(termios& settings) const
{
    std::lock_guard lock(mutex);
    return slave >= 0 && ::tcgetattr(slave, &settings) == 0;
}

bool PtyPeer::IsExclusive() const
{
    std::lock_guard lock(mutex);
    int exclusive = 0;
    return slave >= 0 && ::ioctl(slave, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
}

void PtyPeer::Answer(const std::string& command, Reply reply)
{
    std::lock_guard lock(mutex);
    answers[command].push_back(std::move(reply));
}

void PtyPeer::Send(Bytes bytes, ms delay) { Send(Reply{Step{std::move(bytes), delay}}); }

void PtyPeer::Send(Reply steps)
{
    std::lock_guard lock(mutex);
    Schedule(steps);
}

void PtyPeer::HangUp()
{
    // The hang-up is queued after anything already scheduled, so earlier bytes go out first; the
    // wait ends once Run has closed the line.
    Send(Reply{Step{{}, ms{0}, true}});
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return hungUp; });
}

void PtyPeer::StopTakingBytes(bool stop)
{
    std::lock_guard lock(mutex);
    if (slave >= 0) ::tcflow(slave, stop ? TCOOFF : TCOON);
}

void PtyPeer::Schedule(const Reply& steps)
{
    auto at = std::chrono::steady_clock::now();
    // A new reply starts no earlier than the last queued piece, so it never overtakes one, and
    // delays add up: last piece at now+50 ms, steps of 10 and 20 ms give now+60 and now+80.
    if (!schedule.empty()) at = std::max(at, schedule.back().at);
    for (const Step& s : steps) {
        at += s.delay;
        schedule.push_back(Due{at, s.bytes, s.hangUp});
    }
}

void PtyPeer::TakeByte(std::uint8_t byte)
{
    received.push_back(byte);
    // Bytes before a '#' stay in received but start no command.
    if (partial.empty() && byte != '#') return;  // noise between commands
    partial.push_back(static_cast<char>(byte));
    const bool page = partial.size() >= 2 && partial[1] == '<';
    // Outside a page a '$' ends the command only after the '#', so "#$" is complete at two bytes.
    const bool complete = page ? partial.size() == kPageLength : (partial.size() > 1 && byte == '$');
    if (!complete) return;
    commands.push_back(Command{partial, std::chrono::steady_clock::now()});
    const std::string key = page ? std::string("#<") : partial;
    partial.clear();
    auto it = answers.find(key);
    if (it != answers.end() && !it->second.empty()) {
        Schedule(it->second.front());
        // The last queued reply is never popped, so it answers every later arrival.
        if (it->second.size() > 1) it->second.pop_front();
    }
    changed.notify_all();
}

void PtyPeer::WriteAll(const Bytes& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size() && master >= 0) {
        const ssize_t w = ::write(master, bytes.data() + done, bytes.size() - done);
        if (w > 0) {
            done += static_cast<std::size_t>(w);
        } else if (w < 0 && errno != EINTR && errno != EAGAIN) {
            return;
        } else if (w < 0 && errno == EAGAIN) {
            pollfd p{master, POLLOUT, 0};
            ::poll(&p, 1, 10);
        }
    }
}

void PtyPeer::Run()
{
    std::unique_lock lock(mutex);
    while (!stopping) {
        // Write whatever is due.
        const auto now = std::chrono::steady_clock::now();
        while (!schedule.empty() && schedule.front().at <= now) {
            Due due = std::move(schedule.front());
            schedule.pop_front();
            if (due.hangUp) {
                CloseLine();
                changed.notify_all();
            } else {
                WriteAll(due.bytes);
            }
        }
        // After a hang-up nothing more is read; the thread only waits to be stopped.
        if (master < 0) {
            changed.wait(lock, [this] { return stopping; });
            break;
        }
        int timeout = 5;
        if (!schedule.empty()) {
            const auto left = std::chrono::duration_cast<ms>(schedule.front().at - now).count();
            // A piece due in 3 ms gives a 3 ms poll, an overdue one 0; the cap of 5 ms keeps
            // stopping noticed quickly.
            timeout = static_cast<int>(std::clamp<long long>(left, 0, 5));
        }
        const int fd = master;
        // Unlocked while polling and reading, so tests can queue answers meanwhile.
        lock.unlock();
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, timeout);
        std::uint8_t buffer[512];
        ssize_t n = 0;
        if (r > 0 && (p.revents & POLLIN)) n = ::read(fd, buffer, sizeof buffer);
        lock.lock();
        for (ssize_t i = 0; i < n; ++i) TakeByte(buffer[i]);
    }
}

std::vector<PtyPeer::Command> PtyPeer::Commands() const
{
    std::lock_guard lock(mutex);
    return commands;
}

std::vector<std::string> PtyPeer::CommandTexts() const
{
    std::vector<std::string> texts;
    for (const Command& c : Commands()) texts.push_back(c.bytes);
    return texts;
}

PtyPeer::Bytes PtyPeer::Received() const
{
    std::lock_guard lock(mutex);
    return received;
}

bool PtyPeer::WaitForCommands(std::size_t count, ms timeout) const
{
    std::unique_lock lock(mutex);
    // False when the timeout passes with fewer commands.
    return changed.wait_for(lock, timeout, [&] { return commands.size() >= count; });
}
