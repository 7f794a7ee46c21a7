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

VirtualSubwoofer::VirtualSubwoofer(Options options)
    : options_(std::move(options)),
      core_(options_),
      line_(options_.paced)
{}

VirtualSubwoofer::~VirtualSubwoofer() { Stop(); }

bool VirtualSubwoofer::Start()
{
    std::lock_guard lifecycle(lifecycle_);
    std::unique_lock lock(mutex_);
    if (running_) return true;
    error_.clear();
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        error_ = ErrnoText("eventfd");
        return false;
    }
    if (!options_.logFile.empty()) {
        logFile_.open(options_.logFile, std::ios::out | std::ios::trunc);
        if (!logFile_) {
            error_ = "cannot write the log file " + options_.logFile;
            CloseFd(wakeFd_);
            return false;
        }
    }
    if (!OpenTerminal()) {
        logFile_.close();
        CloseFd(wakeFd_);
        return false;
    }
    started_ = Clock::now();
    const milliseconds after = core_.GetFaults().unplugAfter;
    if (after > milliseconds{0}) unplugAt_ = started_ + after;
    running_ = true;
    stopping_ = false;
    thread_ = std::thread(&VirtualSubwoofer::Run, this);
    return true;
}

void VirtualSubwoofer::Stop()
{
    std::lock_guard lifecycle(lifecycle_);
    {
        std::lock_guard lock(mutex_);
        if (!running_) return;
        stopping_ = true;
        Wake();
        changed_.notify_all();
    }
    thread_.join();
    std::lock_guard lock(mutex_);
    CloseTerminal();
    CloseFd(wakeFd_);
    logFile_.close();
    running_ = false;
    replugAt_.reset();
    unplugAt_.reset();
    stallUntil_.reset();
    changed_.notify_all();
}

bool VirtualSubwoofer::Running() const
{
    std::lock_guard lock(mutex_);
    return running_;
}

std::string VirtualSubwoofer::Error() const
{
    std::lock_guard lock(mutex_);
    return error_;
}

std::string VirtualSubwoofer::SlavePath() const
{
    std::lock_guard lock(mutex_);
    return slavePath_;
}

std::string VirtualSubwoofer::LinkPath() const
{
    std::lock_guard lock(mutex_);
    return options_.linkPath;
}

std::string VirtualSubwoofer::Path() const
{
    std::lock_guard lock(mutex_);
    return options_.linkPath.empty() ? slavePath_ : options_.linkPath;
}

bool VirtualSubwoofer::OpenTerminal()
{
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) {
        error_ = ErrnoText("posix_openpt");
        return false;
    }
    char name[256];
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
        error_ = ErrnoText("pseudo-terminal set-up");
        close(master);
        return false;
    }
    int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        error_ = ErrnoText(std::string("open ") + name);
        close(master);
        return false;
    }
    // Raw both ways, as a serial line: no echo, no line editing, no
    // translation of bytes such as CR or 0x7F.
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    t.c_cflag |= CLOCAL | CREAD;
    tcsetattr(slave, TCSANOW, &t);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    if (!options_.linkPath.empty() && !MakeLink(options_.linkPath, name, error_)) {
        close(slave);
        close(master);
        return false;
    }
    master_ = master;
    slave_ = slave;
    slavePath_ = name;
    plugged_ = true;
    writeBlocked_ = false;
    ApplyLineFlow();
    return true;
}

void VirtualSubwoofer::ApplyLineFlow()
{
    // Suspending the slave's output makes the program's writes find no
    // room, as on a line whose far end holds it off.
    if (slave_ >= 0) tcflow(slave_, core_.GetFaults().lineStopped || stallUntil_ ? TCOOFF : TCOON);
}

bool VirtualSubwoofer::TakeByte(Clock::time_point now)
{
    if (core_.GetFaults().lostByte <= 0 && core_.GetFaults().stallAtByte <= 0) return true;
    Faults f = core_.GetFaults();
    ++bytesCounted_;
    bool kept = true;
    bool spent = false;
    if (f.lostByte > 0 && bytesCounted_ == f.lostByte) {
        kept = false;
        f.lostByte = 0;
        spent = true;
    }
    if (f.stallAtByte > 0 && bytesCounted_ == f.stallAtByte) {
        f.stallAtByte = 0;
        spent = true;
        if (f.stallFor > milliseconds{0}) {
            stallUntil_ = now + f.stallFor;
            ApplyLineFlow();
        }
    }
    if (spent) core_.SetFaults(f);
    return kept;
}

void VirtualSubwoofer::CloseTerminal()
{
    if (!plugged_) return;
    RemoveLink(options_.linkPath, slavePath_);
    CloseFd(master_);
    CloseFd(slave_);
    plugged_ = false;
}

void VirtualSubwoofer::Wake()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(wakeFd_, &one, sizeof one);
}

void VirtualSubwoofer::UnplugNow(Clock::time_point now, bool byFault)
{
    CloseTerminal();
    line_.Clear();
    parser_.Reset();
    unplugAt_.reset();
    if (byFault) {
        core_.UnplugDone();
        if (options_.replugAfter > milliseconds{0}) replugAt_ = now + options_.replugAfter;
    }
    changed_.notify_all();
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
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        Clock::time_point now = Clock::now();
        if (unplugRequested_) {
            unplugRequested_ = false;
            replugAt_.reset();
            if (plugged_) UnplugNow(now, false);
        }
        if (plugRequested_) {
            plugRequested_ = false;
            replugAt_.reset();
            if (!plugged_) {
                plugFailed_ = !OpenTerminal();
                parser_.Reset();
            }
            changed_.notify_all();
        }
        if (plugged_ && unplugAt_ && now >= *unplugAt_) UnplugNow(now, true);
        if (stallUntil_ && now >= *stallUntil_) {
            stallUntil_.reset();
            ApplyLineFlow();
        }
        if (!plugged_ && replugAt_ && now >= *replugAt_) {
            replugAt_.reset();
            OpenTerminal();
            parser_.Reset();
            changed_.notify_all();
        }
        if (plugged_ && !writeBlocked_) WriteDue(now);

        std::optional<Clock::time_point> deadline;
        auto consider = [&deadline](std::optional<Clock::time_point> t) {
            if (t && (!deadline || *t < *deadline)) deadline = t;
        };
        consider(stallUntil_);
        if (plugged_) {
            if (!writeBlocked_) consider(line_.NextDue());
            consider(unplugAt_);
        } else {
            consider(replugAt_);
        }
        int timeout = -1;
        if (deadline) {
            const auto wait = std::chrono::ceil<milliseconds>(*deadline - now).count();
            timeout = static_cast<int>(std::max<long long>(0, wait));
        }

        pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {master_, POLLIN, 0}};
        if (writeBlocked_) fds[1].events |= POLLOUT;
        const nfds_t count = plugged_ ? 2 : 1;
        lock.unlock();
        const int ready = poll(fds, count, timeout);
        lock.lock();
        if (ready <= 0) continue;
        if (fds[0].revents & POLLIN) {
            std::uint64_t value;
            [[maybe_unused]] const ssize_t n = read(wakeFd_, &value, sizeof value);
        }
        // The terminal may have been closed by a request handled meanwhile;
        // only this thread opens and closes it, so plugged_ is current.
        if (count == 2 && plugged_) {
            now = Clock::now();
            if (fds[1].revents & POLLOUT) writeBlocked_ = false;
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
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n > 0) {
            for (ssize_t i = 0; i < n && plugged_; ++i) {
                const Clock::time_point at = std::max(now, lastByteAt_ + kByteTime);
                lastByteAt_ = at;
                if (!TakeByte(now)) continue;
                if (auto command = parser_.Feed(buffer[i], at)) Process(*command, at);
            }
            if (!plugged_) return;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        // We hold the slave open ourselves, so this should not happen; if
        // the terminal breaks anyway, it counts as unplugged rather than
        // spinning on it.
        error_ = n < 0 ? ErrnoText("reading the terminal") : "the terminal closed";
        UnplugNow(now, false);
        return;
    }
}

void VirtualSubwoofer::Process(const Command& command, Clock::time_point now)
{
    if (command.kind == CommandKind::Malformed) strayBytes_ += command.bytes.size();
    Reaction r = core_.Handle(command, now);
    if (const Faults& f = core_.GetFaults();
        !f.stopLineAt.empty() && command.bytes.compare(0, f.stopLineAt.size(), f.stopLineAt) == 0) {
        Faults stopped = f;
        stopped.lineStopped = true;
        stopped.stopLineAt.clear();
        core_.SetFaults(stopped);
        ApplyLineFlow();
    }
    WireEntry entry{now, command.bytes, r.ignored, command.firstByte, r.unknown};
    if (r.unknown) {
        unknown_.push_back(command.bytes);
        if (unknown_.size() > kWireLogLimit) unknown_.erase(unknown_.begin(), unknown_.begin() + kWireLogLimit / 5);
    }
    if (logFile_.is_open()) logFile_ << FormatWireEntry(entry, started_) << std::endl;
    log_.push_back(std::move(entry));
    // A demo left running for days must not grow without end; tests never
    // come near this.
    if (log_.size() > kWireLogLimit) log_.erase(log_.begin(), log_.begin() + kWireLogLimit / 5);
    changed_.notify_all();

    if (r.restart) line_.Clear();
    if (r.cutFrames) line_.CutFrames(now, r.finishFrame);
    const Clock::time_point ready = now + options_.replyLatency;
    for (Emission& e : r.emissions) line_.Enqueue(std::move(e), ready);
    if (r.unplug) UnplugNow(now, true);
}

void VirtualSubwoofer::WriteDue(Clock::time_point now)
{
    for (;;) {
        const std::string_view due = line_.Due(now);
        if (due.empty()) return;
        const ssize_t n = write(master_, due.data(), due.size());
        if (n > 0) {
            line_.Consume(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // The program is not reading and the terminal's buffer is full:
        // wait until it takes more.
        writeBlocked_ = true;
        return;
    }
}

void VirtualSubwoofer::Unplug()
{
    std::unique_lock lock(mutex_);
    if (!running_ || !plugged_) return;
    unplugRequested_ = true;
    Wake();
    changed_.wait(lock, [this] { return !plugged_ || stopping_; });
}

bool VirtualSubwoofer::Plug()
{
    std::unique_lock lock(mutex_);
    if (!running_ || stopping_) return false;
    if (plugged_) return true;
    plugRequested_ = true;
    plugFailed_ = false;
    Wake();
    changed_.wait(lock, [this] { return plugged_ || plugFailed_ || stopping_; });
    return plugged_;
}

bool VirtualSubwoofer::Plugged() const
{
    std::lock_guard lock(mutex_);
    return plugged_;
}

void VirtualSubwoofer::SetIdentity(const std::string& modelCode, const std::string& serial)
{
    std::lock_guard lock(mutex_);
    core_.SetIdentity(modelCode, serial);
}

MemoryImage VirtualSubwoofer::Memory(MemoryCopy copy) const
{
    std::lock_guard lock(mutex_);
    return core_.Memory(copy);
}

void VirtualSubwoofer::SetMemory(MemoryCopy copy, const MemoryImage& image)
{
    std::lock_guard lock(mutex_);
    core_.SetMemory(copy, image);
}

void VirtualSubwoofer::LoadMemory(const MemoryImage& image)
{
    std::lock_guard lock(mutex_);
    core_.SetMemory(MemoryCopy::Working, image);
    core_.SetMemory(MemoryCopy::Saved, image);
}

RunMode VirtualSubwoofer::Mode() const
{
    std::lock_guard lock(mutex_);
    return core_.Mode();
}

int VirtualSubwoofer::ActiveColumn() const
{
    std::lock_guard lock(mutex_);
    return core_.ActiveColumn();
}

int VirtualSubwoofer::Volume() const
{
    std::lock_guard lock(mutex_);
    return core_.Volume();
}

bool VirtualSubwoofer::Muted() const
{
    std::lock_guard lock(mutex_);
    return core_.Muted();
}

int VirtualSubwoofer::LastStatus() const
{
    std::lock_guard lock(mutex_);
    return core_.LastStatus();
}

bool VirtualSubwoofer::Restarting() const
{
    std::lock_guard lock(mutex_);
    return core_.Restarting(Clock::now());
}

std::vector<WireEntry> VirtualSubwoofer::WireLog() const
{
    std::lock_guard lock(mutex_);
    return log_;
}

void VirtualSubwoofer::ClearWireLog()
{
    std::lock_guard lock(mutex_);
    log_.clear();
}

std::vector<std::string> VirtualSubwoofer::UnknownCommands() const
{
    std::lock_guard lock(mutex_);
    return unknown_;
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
    std::lock_guard lock(mutex_);
    return CountPrefix(log_, prefix);
}

bool VirtualSubwoofer::WaitForCommand(std::string_view prefix, std::chrono::milliseconds timeout,
                                      std::size_t count) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return CountPrefix(log_, prefix) >= count; });
}

Faults VirtualSubwoofer::GetFaults() const
{
    std::lock_guard lock(mutex_);
    return core_.GetFaults();
}

void VirtualSubwoofer::SetFaults(const Faults& faults)
{
    std::lock_guard lock(mutex_);
    core_.SetFaults(faults);
    bytesCounted_ = 0;
    if (faults.stallAtByte == 0) stallUntil_.reset();
    ApplyLineFlow();
    if (faults.unplugAfter > milliseconds{0})
        unplugAt_ = Clock::now() + faults.unplugAfter;
    else
        unplugAt_.reset();
    if (running_) Wake();
}

void VirtualSubwoofer::ClearFaults() { SetFaults(Faults{}); }

template <typename F> void VirtualSubwoofer::ChangeFaults(F change)
{
    std::lock_guard lock(mutex_);
    Faults f = core_.GetFaults();
    change(f);
    core_.SetFaults(f);
    if (running_) Wake();
}

void VirtualSubwoofer::SetSilent(bool on)
{
    ChangeFaults([on](Faults& f) { f.silent = on; });
}

void VirtualSubwoofer::UnplugAfterCommands(int count)
{
    ChangeFaults([count](Faults& f) { f.unplugAfterCommands = std::max(count, 0); });
    std::lock_guard lock(mutex_);
    core_.RestartCommandCount();
}

void VirtualSubwoofer::UnplugAfterPages(int count)
{
    ChangeFaults([count](Faults& f) { f.unplugAfterPages = std::max(count, 0); });
    std::lock_guard lock(mutex_);
    core_.RestartPageCount();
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
    std::lock_guard lock(mutex_);
    bytesCounted_ = 0;
}

void VirtualSubwoofer::StallAtByte(int n, std::chrono::milliseconds pause)
{
    ChangeFaults([n, pause](Faults& f) {
        f.stallAtByte = std::max(n, 0);
        f.stallFor = pause;
    });
    std::lock_guard lock(mutex_);
    bytesCounted_ = 0;
}

std::size_t VirtualSubwoofer::StrayBytes() const
{
    std::lock_guard lock(mutex_);
    return strayBytes_ + parser_.NoiseBytes();
}

void VirtualSubwoofer::UnplugAfter(std::chrono::milliseconds delay)
{
    std::lock_guard lock(mutex_);
    Faults f = core_.GetFaults();
    f.unplugAfter = delay;
    core_.SetFaults(f);
    if (delay > milliseconds{0})
        unplugAt_ = Clock::now() + delay;
    else
        unplugAt_.reset();
    if (running_) Wake();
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
    std::lock_guard lock(mutex_);
    Faults f = core_.GetFaults();
    f.lineStopped = stopped;
    core_.SetFaults(f);
    ApplyLineFlow();
}

void VirtualSubwoofer::SetReplugAfter(std::chrono::milliseconds delay)
{
    std::lock_guard lock(mutex_);
    options_.replugAfter = delay;
}

void VirtualSubwoofer::SetPaced(bool paced)
{
    std::lock_guard lock(mutex_);
    line_.SetPaced(paced);
    if (running_) Wake();
}

void VirtualSubwoofer::SetReplyLatency(std::chrono::milliseconds latency)
{
    std::lock_guard lock(mutex_);
    options_.replyLatency = latency;
}

void VirtualSubwoofer::SetFinishFrames(bool on)
{
    std::lock_guard lock(mutex_);
    core_.SetFinishFrames(on);
}

void VirtualSubwoofer::SetRestartTime(std::chrono::milliseconds time)
{
    std::lock_guard lock(mutex_);
    core_.SetRestartTime(time);
}

}  // namespace sim
