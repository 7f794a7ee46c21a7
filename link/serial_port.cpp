#include "link/serial_port.h"

#include "model/file_store.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline, rounded up so that a poll never
// returns just before it; 0 once it has passed.
int MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

// How much a reason tells the user, to pick the one a scan reports.
int Weight(PortOpenError e)
{
    switch (e) {
    case PortOpenError::None: return 0;
    case PortOpenError::NoSuchPort: return 1;
    case PortOpenError::Busy:
    case PortOpenError::PermissionDenied:
    case PortOpenError::NotASerialPort:
    case PortOpenError::SettingsRejected:
    case PortOpenError::Other: break;
    }
    return 2;
}

}  // namespace

const char* DescribeLineFault(LineFault fault)
{
    switch (fault) {
    case LineFault::None: return "no fault";
    case LineFault::NoReply: return "the unit did not answer in time";
    case LineFault::HungUp: return "the port hung up";
    case LineFault::Stalled: return "the line stopped taking bytes";
    case LineFault::Stopped: return "the exchange was broken off";
    }
    return "";
}

std::string PortOpenFailure::Describe() const
{
    if (error == PortOpenError::None) return std::string(WordsFor(error).phrase);
    std::string what(WordsFor(error).phrase);
    if (systemError != 0) what += " (" + SystemErrorText(systemError) + ")";
    const std::string where = path.empty() ? "port " + std::to_string(portNumber) : path;
    return where + ": " + what;
}

SerialPort::SerialPort(LinkTiming timing) : timing(timing), device(MakePortDevice()) {}

SerialPort::~SerialPort()
{
    Close();
    ReleaseHeld();
}

void SerialPort::SetPortLister(PortLister newLister) { lister = std::move(newLister); }

PortList SerialPort::ListPorts() const { return lister ? lister() : DefaultPortList(); }

bool SerialPort::Open(int n)
{
    const PortList ports = ListPorts();
    const bool listed = n >= 0 && static_cast<std::size_t>(n) < ports.size();
    return OpenPath(n, listed ? ports[static_cast<std::size_t>(n)] : std::string());
}

bool SerialPort::Fail(PortOpenError error, int systemError)
{
    lastFailure = PortOpenFailure{error, portNumber, path, systemError};
    return false;
}

bool SerialPort::OpenPath(int n, const std::string& portPath)
{
    Close();
    portNumber = n;
    path = portPath;
    if (portPath.empty()) return Fail(PortOpenError::NoSuchPort, 0);

    if (held && heldPath == portPath) {
        std::unique_ptr<PortDevice> kept = std::move(held);
        heldPath.clear();
        if (kept->Reclaim()) {
            device = std::move(kept);
            ownDevice = heldOwn;
            Opened();
            return true;
        }
        kept->Close();  // gone meanwhile: opened afresh below
    }
    // A path the program serves itself has its own device (port_device.h);
    // every other path is the platform's port.
    if (std::unique_ptr<PortDevice> own = MakeRegisteredPortDevice(portPath)) {
        device = std::move(own);
        ownDevice = true;
    } else if (ownDevice) {
        device = MakePortDevice();
        ownDevice = false;
    }
    const PortOpenResult opened = device->Open(portPath);
    if (opened.error != PortOpenError::None) return Fail(opened.error, opened.systemError);
    Opened();
    return true;
}

void SerialPort::Opened()
{
    sendsRefused = false;
    lastFailure = PortOpenFailure{};
    lastFault.store(LineFault::None);
    NoteActivity();
    openings.fetch_add(1);
    open.store(true);
    if (WireTap* tap = wireTap.load()) tap->Opened(path);
}

void SerialPort::Close()
{
    if (!device->IsOpen()) return;
    open.store(false);
    if (hold && !held && !unitPath.empty() && path == unitPath) {
        // Kept open and unused: the lock on it stays this program's.
        held = std::move(device);
        heldPath = path;
        heldOwn = ownDevice;
        device = MakePortDevice();
        ownDevice = false;
        return;
    }
    device->Close();
}

void SerialPort::HoldPort(bool on)
{
    hold = on;
    if (!on) ReleaseHeld();
}

void SerialPort::ReleaseHeld()
{
    if (held) held->Close();
    held.reset();
    heldPath.clear();
}

bool SerialPort::Connect(const std::function<bool(SerialPort&)>& identify)
{
    const PortList ports = ListPorts();
    PortOpenFailure telling;
    std::vector<PortOpenFailure> failures;
    auto publish = [&] {
        const std::lock_guard<std::mutex> lock(scanMutex);
        scanFailures = std::move(failures);
    };
    for (int n = 0; n < kPortCount; ++n) {
        const bool listed = static_cast<std::size_t>(n) < ports.size();
        if (!OpenPath(n, listed ? ports[static_cast<std::size_t>(n)] : std::string())) {
            if (Weight(lastFailure.error) > Weight(telling.error)) telling = lastFailure;
            if (lastFailure.error != PortOpenError::NoSuchPort) failures.push_back(lastFailure);
            continue;
        }
        if (identify(*this)) {
            publish();
            unitPath = path;
            return true;
        }
        Close();
    }
    publish();
    lastFailure = telling;
    return false;
}

std::vector<PortOpenFailure> SerialPort::ScanFailures() const
{
    const std::lock_guard<std::mutex> lock(scanMutex);
    return scanFailures;
}

void SerialPort::NoteProgress()
{
    lastProgress.store(Clock::now().time_since_epoch().count());
    NoteActivity();
}

void SerialPort::NoteActivity() { lastActivity.store(Clock::now().time_since_epoch().count()); }

std::chrono::milliseconds SerialPort::QuietFor() const
{
    if (!open.load()) return std::chrono::milliseconds(0);
    const Clock::time_point last{Clock::duration(lastActivity.load())};
    const auto quiet = Clock::now() - last;
    return quiet > Clock::duration::zero() ? std::chrono::duration_cast<std::chrono::milliseconds>(quiet)
                                           : std::chrono::milliseconds(0);
}

std::chrono::steady_clock::time_point SerialPort::LastByteIn() const
{
    return Clock::time_point{Clock::duration(lastByteIn.load())};
}

std::chrono::milliseconds SerialPort::StalledFor() const
{
    if (!sending.load()) return std::chrono::milliseconds(0);
    const Clock::time_point last{Clock::duration(lastProgress.load())};
    const auto stalled = Clock::now() - last;
    return stalled > Clock::duration::zero() ? std::chrono::duration_cast<std::chrono::milliseconds>(stalled)
                                             : std::chrono::milliseconds(0);
}

bool SerialPort::WriteOneByte(const std::uint8_t* byte)
{
    // Waited for in short slices, so that a raised stop ends the wait at once.
    constexpr int kSliceMs = 10;
    const auto deadline = Clock::now() + timing.writeWindow;
    for (;;) {
        const int left = MillisecondsLeft(deadline);
        const int w = device->WriteByte(*byte, std::chrono::milliseconds(std::min(left, kSliceMs)));
        if (w == 1) return true;
        if (w < 0) {
            NoteFault(LineFault::HungUp);  // the port is gone or refuses: this byte is lost
            return false;
        }
        if (MillisecondsLeft(deadline) == 0 || Abandoned()) return false;
    }
}

int SerialPort::WaitForOutputToLeave()
{
    // tcdrain could wait for ever on a line that has stopped; instead the
    // queue is watched, and the wait ends when it has not shrunk for a
    // write window. Returns the bytes still queued.
    int queued = device->OutputQueued();
    if (queued < 0) return 0;  // a device that cannot tell: take its word for sent
    auto lastChange = Clock::now();
    while (queued > 0) {
        if (Abandoned() || Clock::now() - lastChange >= timing.writeWindow) return queued;
        // About the line time of what is left, in short slices.
        const auto nap = std::min<Clock::duration>(LineTime(queued), std::chrono::milliseconds(10));
        std::this_thread::sleep_for(nap);
        const int now = device->OutputQueued();
        if (now < 0) return 0;
        if (now < queued) {
            lastChange = Clock::now();
            NoteProgress();
        }
        queued = now;
    }
    return 0;
}

int SerialPort::SendBytes(const std::uint8_t* bytes, int count)
{
    if (!device->IsOpen() || count <= 0 || sendsRefused) return 0;
    const auto start = Clock::now();
    NoteProgress();
    sending.store(true);
    int sent = 0;
    // The first byte that does not go out ends the send: bytes after it
    // would reach the unit without what came before them (a page without
    // its head, whose payload the unit would take for commands).
    while (sent < count && !Abandoned() && WriteOneByte(bytes + sent)) {
        ++sent;
        NoteProgress();
    }
    bytesSent.fetch_add(static_cast<std::uint64_t>(sent));
    if (sent > 0) {
        sent -= std::min(sent, WaitForOutputToLeave());
        // A pseudo-terminal takes bytes at once; keep the line's own pace
        // so that the device sees the same timing as on a UART.
        const auto lineEnd = start + LineTime(sent);
        if (lineEnd > Clock::now())
            PauseFor(std::chrono::ceil<std::chrono::milliseconds>(lineEnd - Clock::now()), abandon);
    }
    if (WireTap* tap = wireTap.load(); tap && sent > 0) tap->Sent({bytes, static_cast<std::size_t>(sent)});
    if (sent < count) {
        sendsRefused = true;
        if (lastFault.load() != LineFault::HungUp) NoteFault(Abandoned() ? LineFault::Stopped : LineFault::Stalled);
    }
    sending.store(false);
    return sent;
}

void SerialPort::DrainUntilQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds limit)
{
    if (!device->IsOpen()) return;
    const auto end = Clock::now() + limit;
    auto lastByte = Clock::now();
    std::uint8_t scratch[512];
    while (!Abandoned()) {
        const auto until = std::min(end, lastByte + quiet);
        // At the end of the quiet one more look, without waiting: bytes that
        // came while this thread was not running break the quiet.
        const int left = MillisecondsLeft(until);
        const int n = device->Read(scratch, sizeof scratch, std::chrono::milliseconds(std::min(left, 10)));
        if (n < 0) return;
        if (n > 0) {
            lastByte = Clock::now();
            NoteActivity();
            lastByteIn.store(lastByte.time_since_epoch().count());
            if (WireTap* tap = wireTap.load()) tap->Received({scratch, static_cast<std::size_t>(n)});
            if (Clock::now() >= end) return;
            continue;
        }
        if (left == 0) return;
    }
}

int SerialPort::ReceiveBytes(std::uint8_t* buffer, int count)
{
    if (!device->IsOpen()) return -1;
    // Waited for in short slices when a stop can end the read early.
    constexpr int kSliceMs = 10;
    const auto deadline = Clock::now() + timing.readWindow;
    int got = 0;
    while (got < count) {
        if (readStop && readStop->Raised()) {
            NoteFault(LineFault::Stopped);
            return got;
        }
        const int left = MillisecondsLeft(deadline);
        const int n = device->Read(buffer + got, count - got,
                                   std::chrono::milliseconds(readStop ? std::min(left, kSliceMs) : left));
        if (n < 0) {
            NoteFault(LineFault::HungUp);
            return -1;
        }
        if (n > 0) {
            if (WireTap* tap = wireTap.load()) tap->Received({buffer + got, static_cast<std::size_t>(n)});
            got += n;
            NoteActivity();
            lastByteIn.store(Clock::now().time_since_epoch().count());
        } else if (MillisecondsLeft(deadline) == 0) {
            NoteFault(LineFault::NoReply);
            break;  // the window has passed
        }
    }
    return got;
}
