#include "sim/virtual_subwoofer.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace sim {

namespace {

std::string ErrnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

// Points `link` at `target`, replacing an old link in one step so that the
// path never goes missing in between. Anything but a link is left alone.
bool MakeLink(const std::string& link, const std::string& target, std::string& error)
{
    std::error_code ec;
    const std::filesystem::path path(link);
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    struct stat st {};
    if (lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        error = link + " exists and is not a symbolic link";
        return false;
    }
    static std::atomic<unsigned> counter{0};
    const std::string temp = link + ".new." + std::to_string(getpid()) + "." + std::to_string(counter++);
    if (symlink(target.c_str(), temp.c_str()) != 0) {
        error = ErrnoText("cannot create link " + link);
        return false;
    }
    if (rename(temp.c_str(), link.c_str()) != 0) {
        error = ErrnoText("cannot create link " + link);
        unlink(temp.c_str());
        return false;
    }
    return true;
}

// Removes the link only while it still points at our slave: another unit
// may have taken the path over since.
void RemoveLink(const std::string& link, const std::string& target)
{
    if (link.empty()) return;
    char buffer[4096];
    const ssize_t n = readlink(link.c_str(), buffer, sizeof buffer - 1);
    if (n < 0) return;
    buffer[n] = '\0';
    if (target == buffer) unlink(link.c_str());
}

void CloseFd(int& fd)
{
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

VirtualSubwoofer::VirtualSubwoofer(Options given) : options(std::move(given)), core(options), line(options.paced) {}

VirtualSubwoofer::~VirtualSubwoofer() { Stop(); }

bool VirtualSubwoofer::Start()
{
    std::lock_guard held(lifecycle);
    std::unique_lock lock(mutex);
    if (running) return true;
    error.clear();
    wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) {
        error = ErrnoText("eventfd");
        return false;
    }
    if (!options.logFile.empty()) {
        logFile.open(options.logFile, std::ios::out | std::ios::trunc);
        if (!logFile) {
            error = "cannot write the log file " + options.logFile;
            CloseFd(wakeFd);
            return false;
        }
    }
    if (!OpenTerminal()) {
        logFile.close();
        CloseFd(wakeFd);
        return false;
    }
    started = Clock::now();
    const milliseconds after = core.GetFaults().unplugAfter;
    if (after > milliseconds{0}) unplugAt = started + after;
    running = true;
    stopping = false;
    thread = std::thread(&VirtualSubwoofer::Run, this);
    return true;
}

void VirtualSubwoofer::Stop()
{
    std::lock_guard held(lifecycle);
    {
        std::lock_guard lock(mutex);
        if (!running) return;
        stopping = true;
        Wake();
        changed.notify_all();
    }
    thread.join();
    std::lock_guard lock(mutex);
    CloseTerminal();
    CloseFd(wakeFd);
    logFile.close();
    running = false;
    replugAt.reset();
    unplugAt.reset();
    stallUntil.reset();
    changed.notify_all();
}

bool VirtualSubwoofer::Running() const
{
    std::lock_guard lock(mutex);
    return running;
}

std::string VirtualSubwoofer::Error() const
{
    std::lock_guard lock(mutex);
    return error;
}

std::string VirtualSubwoofer::SlavePath() const
{
    std::lock_guard lock(mutex);
    return slavePath;
}

std::string VirtualSubwoofer::LinkPath() const
{
    std::lock_guard lock(mutex);
    return options.linkPath;
}

std::string VirtualSubwoofer::Path() const
{
    std::lock_guard lock(mutex);
    return options.linkPath.empty() ? slavePath : options.linkPath;
}

bool VirtualSubwoofer::OpenTerminal()
{
    int masterFd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (masterFd < 0) {
        error = ErrnoText("posix_openpt");
        return false;
    }
    char name[256];
    if (grantpt(masterFd) != 0 || unlockpt(masterFd) != 0 || ptsname_r(masterFd, name, sizeof name) != 0) {
        error = ErrnoText("pseudo-terminal set-up");
        close(masterFd);
        return false;
    }
    int slaveFd = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slaveFd < 0) {
        error = ErrnoText(std::string("open ") + name);
        close(masterFd);
        return false;
    }
    // Raw both ways, as a serial line: no echo, no line editing, no
    // translation of bytes such as CR or 0x7F.
    termios t{};
    tcgetattr(slaveFd, &t);
    cfmakeraw(&t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    t.c_cflag |= CLOCAL | CREAD;
    tcsetattr(slaveFd, TCSANOW, &t);
    fcntl(masterFd, F_SETFL, fcntl(masterFd, F_GETFL) | O_NONBLOCK);

    if (!options.linkPath.empty() && !MakeLink(options.linkPath, name, error)) {
        close(slaveFd);
        close(masterFd);
        return false;
    }
    master = masterFd;
    slave = slaveFd;
    slavePath = name;
    plugged = true;
    writeBlocked = false;
    ApplyLineFlow();
    return true;
}

void VirtualSubwoofer::ApplyLineFlow()
{
    // Suspending the slave's output makes the program's writes find no
    // room, as on a line whose far end holds it off.
    if (slave >= 0) tcflow(slave, core.GetFaults().lineStopped || stallUntil ? TCOOFF : TCOON);
}

bool VirtualSubwoofer::TakeByte(Clock::time_point now)
{
    if (core.GetFaults().lostByte <= 0 && core.GetFaults().stallAtByte <= 0) return true;
    Faults f = core.GetFaults();
    ++bytesCounted;
    bool kept = true;
    bool spent = false;
    if (f.lostByte > 0 && bytesCounted == f.lostByte) {
        kept = false;
        f.lostByte = 0;
        spent = true;
    }
    if (f.stallAtByte > 0 && bytesCounted == f.stallAtByte) {
        f.stallAtByte = 0;
        spent = true;
        if (f.stallFor > milliseconds{0}) {
            stallUntil = now + f.stallFor;
            ApplyLineFlow();
        }
    }
    if (spent) core.SetFaults(f);
    return kept;
}

void VirtualSubwoofer::CloseTerminal()
{
    if (!plugged) return;
    RemoveLink(options.linkPath, slavePath);
    CloseFd(master);
    CloseFd(slave);
    plugged = false;
}

void VirtualSubwoofer::Wake()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(wakeFd, &one, sizeof one);
}

void VirtualSubwoofer::UnplugNow(Clock::time_point now, bool byFault)
{
    CloseTerminal();
    line.Clear();
    parser.Reset();
    unplugAt.reset();
    if (byFault) {
        core.UnplugDone();
        if (options.replugAfter > milliseconds{0}) replugAt = now + options.replugAfter;
    }
    changed.notify_all();
}

bool RunAtDevicePriority()
{
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_RR);
    return pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0;
}

void VirtualSubwoofer::Run()
{
    RunAtDevicePriority();
    std::unique_lock lock(mutex);
    while (!stopping) {
        Clock::time_point now = Clock::now();
        if (unplugRequested) {
            unplugRequested = false;
            replugAt.reset();
            if (plugged) UnplugNow(now, false);
        }
        if (plugRequested) {
            plugRequested = false;
            replugAt.reset();
            if (!plugged) {
                plugFailed = !OpenTerminal();
                parser.Reset();
            }
            changed.notify_all();
        }
        if (plugged && unplugAt && now >= *unplugAt) UnplugNow(now, true);
        if (stallUntil && now >= *stallUntil) {
            stallUntil.reset();
            ApplyLineFlow();
        }
        if (!plugged && replugAt && now >= *replugAt) {
            replugAt.reset();
            OpenTerminal();
            parser.Reset();
            changed.notify_all();
        }
        if (plugged && !writeBlocked) WriteDue(now);

        std::optional<Clock::time_point> deadline;
        auto consider = [&deadline](std::optional<Clock::time_point> t) {
            if (t && (!deadline || *t < *deadline)) deadline = t;
        };
        consider(stallUntil);
        if (plugged) {
            if (!writeBlocked) consider(line.NextDue());
            consider(unplugAt);
        } else {
            consider(replugAt);
        }
        int timeout = -1;
        if (deadline) {
            const auto wait = std::chrono::ceil<milliseconds>(*deadline - now).count();
            timeout = static_cast<int>(std::max<long long>(0, wait));
        }

        pollfd fds[2] = {{wakeFd, POLLIN, 0}, {master, POLLIN, 0}};
        if (writeBlocked) fds[1].events |= POLLOUT;
        const nfds_t count = plugged ? 2 : 1;
        lock.unlock();
        const int ready = poll(fds, count, timeout);
        lock.lock();
        if (ready <= 0) continue;
        if (fds[0].revents & POLLIN) {
            std::uint64_t value;
            [[maybe_unused]] const ssize_t n = read(wakeFd, &value, sizeof value);
        }
        // The terminal may have been closed by a request handled meanwhile;
        // only this thread opens and closes it, so plugged is current.
        if (count == 2 && plugged) {
            now = Clock::now();
            if (fds[1].revents & POLLOUT) writeBlocked = false;
            if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) ReadInput(now);
        }
    }
}

void VirtualSubwoofer::ReadInput(Clock::time_point now)
{
    // One byte's time on the line: ten bits at 9600 baud.
    constexpr auto kByteTime = std::chrono::nanoseconds(1'000'000'000LL / OutputLine::kBytesPerSecond);
    unsigned char buffer[512];
    for (;;) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0) {
            for (ssize_t i = 0; i < n && plugged; ++i) {
                const Clock::time_point at = std::max(now, lastByteAt + kByteTime);
                lastByteAt = at;
                if (!TakeByte(now)) continue;
                if (auto command = parser.Feed(buffer[i], at)) Process(*command, at);
            }
            if (!plugged) return;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        // We hold the slave open ourselves, so this should not happen; if
        // the terminal breaks anyway, it counts as unplugged rather than
        // spinning on it.
        error = n < 0 ? ErrnoText("reading the terminal") : "the terminal closed";
        UnplugNow(now, false);
        return;
    }
}

void VirtualSubwoofer::Process(const Command& command, Clock::time_point now)
{
    if (command.kind == CommandKind::Malformed) strayBytes += command.bytes.size();
    Reaction r = core.Handle(command, now);
    if (const Faults& f = core.GetFaults();
        !f.stopLineAt.empty() && command.bytes.compare(0, f.stopLineAt.size(), f.stopLineAt) == 0) {
        Faults stopped = f;
        stopped.lineStopped = true;
        stopped.stopLineAt.clear();
        core.SetFaults(stopped);
        ApplyLineFlow();
    }
    WireEntry entry{now, command.bytes, r.ignored, command.firstByte, r.unknown};
    if (r.unknown) {
        unknown.push_back(command.bytes);
        if (unknown.size() > kWireLogLimit) unknown.erase(unknown.begin(), unknown.begin() + kWireLogLimit / 5);
    }
    if (logFile.is_open()) logFile << FormatWireEntry(entry, started) << std::endl;
    log.push_back(std::move(entry));
    // A demo left running for days must not grow without end; tests never
    // come near this.
    if (log.size() > kWireLogLimit) log.erase(log.begin(), log.begin() + kWireLogLimit / 5);
    changed.notify_all();

    if (r.restart) line.Clear();
    if (r.cutFrames) line.CutFrames(now, r.finishFrame);
    const Clock::time_point ready = now + options.replyLatency;
    for (Emission& e : r.emissions) line.Enqueue(std::move(e), ready);
    if (r.unplug) UnplugNow(now, true);
}

void VirtualSubwoofer::WriteDue(Clock::time_point now)
{
    for (;;) {
        const std::string_view due = line.Due(now);
        if (due.empty()) return;
        const ssize_t n = write(master, due.data(), due.size());
        if (n > 0) {
            line.Consume(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // The program is not reading and the terminal's buffer is full:
        // wait until it takes more.
        writeBlocked = true;
        return;
    }
}

void VirtualSubwoofer::Unplug()
{
    std::unique_lock lock(mutex);
    if (!running || !plugged) return;
    unplugRequested = true;
    Wake();
    changed.wait(lock, [this] { return !plugged || stopping; });
}

bool VirtualSubwoofer::Plug()
{
    std::unique_lock lock(mutex);
    if (!running || stopping) return false;
    if (plugged) return true;
    plugRequested = true;
    plugFailed = false;
    Wake();
    changed.wait(lock, [this] { return plugged || plugFailed || stopping; });
    return plugged;
}

bool VirtualSubwoofer::Plugged() const
{
    std::lock_guard lock(mutex);
    return plugged;
}

void VirtualSubwoofer::SetIdentity(const std::string& modelCode, const std::string& serial)
{
    std::lock_guard lock(mutex);
    core.SetIdentity(modelCode, serial);
}

MemoryImage VirtualSubwoofer::Memory(MemoryCopy copy) const
{
    std::lock_guard lock(mutex);
    return core.Memory(copy);
}

void VirtualSubwoofer::SetMemory(MemoryCopy copy, const MemoryImage& image)
{
    std::lock_guard lock(mutex);
    core.SetMemory(copy, image);
}

void VirtualSubwoofer::LoadMemory(const MemoryImage& image)
{
    std::lock_guard lock(mutex);
    core.SetMemory(MemoryCopy::Working, image);
    core.SetMemory(MemoryCopy::Saved, image);
}

RunMode VirtualSubwoofer::Mode() const
{
    std::lock_guard lock(mutex);
    return core.Mode();
}

int VirtualSubwoofer::ActiveColumn() const
{
    std::lock_guard lock(mutex);
    return core.ActiveColumn();
}

int VirtualSubwoofer::Volume() const
{
    std::lock_guard lock(mutex);
    return core.Volume();
}

bool VirtualSubwoofer::Muted() const
{
    std::lock_guard lock(mutex);
    return core.Muted();
}

int VirtualSubwoofer::LastStatus() const
{
    std::lock_guard lock(mutex);
    return core.LastStatus();
}

bool VirtualSubwoofer::Restarting() const
{
    std::lock_guard lock(mutex);
    return core.Restarting(Clock::now());
}

std::vector<WireEntry> VirtualSubwoofer::WireLog() const
{
    std::lock_guard lock(mutex);
    return log;
}

void VirtualSubwoofer::ClearWireLog()
{
    std::lock_guard lock(mutex);
    log.clear();
}

std::vector<std::string> VirtualSubwoofer::UnknownCommands() const
{
    std::lock_guard lock(mutex);
    return unknown;
}

namespace {
std::size_t CountPrefix(const std::vector<WireEntry>& log, std::string_view prefix)
{
    std::size_t n = 0;
    for (const WireEntry& e : log) {
        if (std::string_view(e.bytes).substr(0, prefix.size()) == prefix) ++n;
    }
    return n;
}
}  // namespace

std::size_t VirtualSubwoofer::CommandCount(std::string_view prefix) const
{
    std::lock_guard lock(mutex);
    return CountPrefix(log, prefix);
}

bool VirtualSubwoofer::WaitForCommand(std::string_view prefix, std::chrono::milliseconds timeout,
                                      std::size_t count) const
{
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, timeout, [&] { return CountPrefix(log, prefix) >= count; });
}

Faults VirtualSubwoofer::GetFaults() const
{
    std::lock_guard lock(mutex);
    return core.GetFaults();
}

void VirtualSubwoofer::SetFaults(const Faults& faults)
{
    std::lock_guard lock(mutex);
    core.SetFaults(faults);
    bytesCounted = 0;
    if (faults.stallAtByte == 0) stallUntil.reset();
    ApplyLineFlow();
    if (faults.unplugAfter > milliseconds{0})
        unplugAt = Clock::now() + faults.unplugAfter;
    else
        unplugAt.reset();
    if (running) Wake();
}

void VirtualSubwoofer::ClearFaults() { SetFaults(Faults{}); }

template <typename F> void VirtualSubwoofer::ChangeFaults(F change)
{
    std::lock_guard lock(mutex);
    Faults f = core.GetFaults();
    change(f);
    core.SetFaults(f);
    if (running) Wake();
}

void VirtualSubwoofer::SetSilent(bool on)
{
    ChangeFaults([on](Faults& f) { f.silent = on; });
}

void VirtualSubwoofer::UnplugAfterCommands(int count)
{
    ChangeFaults([count](Faults& f) { f.unplugAfterCommands = std::max(count, 0); });
    std::lock_guard lock(mutex);
    core.RestartCommandCount();
}

void VirtualSubwoofer::UnplugAfterPages(int count)
{
    ChangeFaults([count](Faults& f) { f.unplugAfterPages = std::max(count, 0); });
    std::lock_guard lock(mutex);
    core.RestartPageCount();
}

void VirtualSubwoofer::SetUnkeptAddress(int address, int value)
{
    ChangeFaults([address, value](Faults& f) {
        f.unkeptAddress = address >= 0 && address < kMemorySize ? address : -1;
        f.unkeptValue = value >= 0 && value <= 0xFF ? value : -1;
    });
}

void VirtualSubwoofer::LoseByte(int n)
{
    ChangeFaults([n](Faults& f) { f.lostByte = std::max(n, 0); });
    std::lock_guard lock(mutex);
    bytesCounted = 0;
}

void VirtualSubwoofer::StallAtByte(int n, std::chrono::milliseconds pause)
{
    ChangeFaults([n, pause](Faults& f) {
        f.stallAtByte = std::max(n, 0);
        f.stallFor = pause;
    });
    std::lock_guard lock(mutex);
    bytesCounted = 0;
}

std::size_t VirtualSubwoofer::StrayBytes() const
{
    std::lock_guard lock(mutex);
    return strayBytes + parser.NoiseBytes();
}

void VirtualSubwoofer::UnplugAfter(std::chrono::milliseconds delay)
{
    std::lock_guard lock(mutex);
    Faults f = core.GetFaults();
    f.unplugAfter = delay;
    core.SetFaults(f);
    if (delay > milliseconds{0})
        unplugAt = Clock::now() + delay;
    else
        unplugAt.reset();
    if (running) Wake();
}

void VirtualSubwoofer::SetShortReply(const std::string& command, int length)
{
    ChangeFaults([&](Faults& f) {
        f.shortReplyCommand = command;
        f.shortReplyLength = length;
    });
}

void VirtualSubwoofer::SetBadFraming(const std::string& command, int offset)
{
    ChangeFaults([&](Faults& f) {
        f.badFramingCommand = command;
        f.badFramingOffset = offset;
    });
}

void VirtualSubwoofer::SetNoise(int bytesAfterEachReply)
{
    ChangeFaults([bytesAfterEachReply](Faults& f) { f.noiseBytes = std::max(bytesAfterEachReply, 0); });
}

void VirtualSubwoofer::SetFramePause(std::chrono::milliseconds pause)
{
    ChangeFaults([pause](Faults& f) { f.framePause = pause; });
}

void VirtualSubwoofer::SetShortStatus(bool on)
{
    ChangeFaults([on](Faults& f) { f.shortStatus = on; });
}

void VirtualSubwoofer::SetMicrophone(bool present)
{
    ChangeFaults([present](Faults& f) { f.noMicrophone = !present; });
}

void VirtualSubwoofer::StopLineAt(const std::string& prefix)
{
    ChangeFaults([&prefix](Faults& f) { f.stopLineAt = prefix; });
}

void VirtualSubwoofer::SetLineStopped(bool stopped)
{
    std::lock_guard lock(mutex);
    Faults f = core.GetFaults();
    f.lineStopped = stopped;
    core.SetFaults(f);
    ApplyLineFlow();
}

void VirtualSubwoofer::SetReplugAfter(std::chrono::milliseconds delay)
{
    std::lock_guard lock(mutex);
    options.replugAfter = delay;
}

void VirtualSubwoofer::SetPaced(bool paced)
{
    std::lock_guard lock(mutex);
    line.SetPaced(paced);
    if (running) Wake();
}

void VirtualSubwoofer::SetReplyLatency(std::chrono::milliseconds latency)
{
    std::lock_guard lock(mutex);
    options.replyLatency = latency;
}

void VirtualSubwoofer::SetFinishFrames(bool on)
{
    std::lock_guard lock(mutex);
    core.SetFinishFrames(on);
}

void VirtualSubwoofer::SetRestartTime(std::chrono::milliseconds time)
{
    std::lock_guard lock(mutex);
    core.SetRestartTime(time);
}

}  // namespace sim
