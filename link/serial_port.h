#pragma once
// The one serial connection to the subwoofer: 9600 baud, 8 data bits, no
// parity, one stop bit, no flow control, DTR and RTS held inactive, with a
// 500 ms window for every read and for every byte written. Used by the
// worker thread only. The operating system's side is a PortDevice
// (port_device.h), so that it behaves alike on Linux and on Windows.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "link/link_timing.h"
#include "link/port_device.h"
#include "link/port_names.h"
#include "link/serial_line.h"
#include "link/stop_signal.h"
#include "link/wire_tap.h"

// Why the last exchange on an open port fell short, for the user.
enum class LineFault {
    None,
    NoReply,  // a read window passed before the whole reply had arrived
    HungUp,   // the port went away (unplugged, hung up)
    Stalled,  // the line stopped taking bytes
    Stopped,  // a read or send was broken off by the program
};

// "the port hung up" and the like.
const char* DescribeLineFault(LineFault fault);

struct PortOpenFailure {
    PortOpenError error = PortOpenError::None;
    int portNumber = 0;
    std::string path;     // empty when the number names no port
    int systemError = 0;  // the failing call's error code (SystemErrorText), 0 if none

    // A short English description, e.g. "/dev/ttyUSB0: in use by another program".
    std::string Describe() const;
};

class SerialPort : public SerialLine {
public:
    explicit SerialPort(LinkTiming timing = {});
    ~SerialPort() override;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Where port numbers lead (see port_names.h); an empty lister restores
    // the default. Set it while no job runs.
    void SetPortLister(PortLister lister);

    // Opens and configures port n, closing any open port first. On failure
    // no port is open and LastOpenFailure() says why.
    bool Open(int n);
    // Closes the port if it is open (while held, see HoldPort).
    void Close();
    // Tries port numbers 0..49 in order and keeps the first one on which
    // identify succeeds; on failure no port is open.
    bool Connect(const std::function<bool(SerialPort&)>& identify);
    // While held, closing the port of the unit that Connect found last
    // keeps it open for this program alone, unused, and opening that port
    // again takes it up (its queues emptied, as by a fresh open): no other
    // program can take the port between a command's reconnections. A port
    // that went away meanwhile is opened afresh. Ending the hold closes it.
    // Set it while no job runs.
    void HoldPort(bool hold);

    // Sends the bytes one write per byte, in order, and returns how many
    // were sent. A byte that does not go out within its write window ends
    // the send: it and every byte after it count as not sent, so that the
    // unit never gets the tail of a command without its head. After a send
    // that fell short nothing more is sent (0 is returned) until the port
    // is opened again. Nothing is sent when closed. Returns only once the
    // bytes have left the port (a bounded wait on the output queue) and
    // never before their line time at 9600 baud, so that pauses and read
    // windows after a send run from the end of transmission, on a UART and
    // on a pseudo-terminal alike. Bytes still queued when the line stops
    // draining count as not sent.
    int SendBytes(const std::uint8_t* bytes, int count) override;
    using SerialLine::SendBytes;
    // When raised, a send gives up at once: the bytes not yet written count
    // as not sent. Set it while no job runs.
    void SetStopSignal(const StopSignal* stop) { abandon = stop; }
    // How long the send under way has gone without the line taking a byte;
    // zero when no send is under way. Safe to call from any thread.
    std::chrono::milliseconds StalledFor() const;
    // How long no byte has moved either way on the open port (since it
    // opened, at most); zero when it is closed. Safe to call from any thread.
    std::chrono::milliseconds QuietFor() const override;
    // When a byte last came in from the unit, on this port or any before
    // it (the epoch when none has). Safe to call from any thread.
    std::chrono::steady_clock::time_point LastByteIn() const;
    // How often a port was opened (a fresh open or a held port taken up):
    // a number that stays the same as long as one connection lasts. Safe to
    // call from any thread.
    std::uint64_t Openings() const { return openings.load(); }
    // Bytes handed to the port since it was made, whether or not the line
    // took them: what follows a check can tell that nothing was sent in
    // between. Safe to call from any thread.
    std::uint64_t BytesSent() const { return bytesSent.load(); }
    // One read of up to count bytes: returns when count bytes have arrived
    // or when the read window has passed, with what arrived (0..count); -1
    // when the port is closed or gone (unplugged, hung up).
    int ReceiveBytes(std::uint8_t* buffer, int count) override;
    // Reads and drops what arrives until nothing has come for `quiet`, or
    // `limit` has passed, or the send stop is raised: the rest of a stream,
    // or the reply to a command whose read was broken off. A raised read
    // stop does not end it. The quiet is counted from the call or the last
    // byte, and is only found after a read that came at its end found
    // nothing: a drain that was kept from running meanwhile looks first.
    void DrainUntilQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) override;
    // When raised, a read returns at once with what has arrived. Set it
    // while no job runs.
    void SetReadStopSignal(const StopSignal* stop) { readStop = stop; }
    // Tells the tap about every port opened and every byte moved; null for
    // none. Set it while no job runs; the tap must outlive the port's use.
    void SetWireTap(WireTap* tap) { wireTap.store(tap); }
    // Why the last send or read that fell short did (None after Open).
    // Safe to call from any thread.
    LineFault LastFault() const { return lastFault.load(); }

    bool IsOpen() const { return device->IsOpen(); }
    // The number that is open or was tried last.
    int PortNumber() const { return portNumber; }
    // The path of the open port, or of the one tried last.
    const std::string& PortPath() const { return path; }
    // For Open, the reason it failed; for Connect, the most telling reason
    // of the scan (a busy or forbidden port rather than a missing one).
    const PortOpenFailure& LastOpenFailure() const { return lastFailure; }
    // Every port of the last Connect that was there but could not be opened
    // (busy, forbidden, not a serial port, ...), in port order; missing
    // numbers are left out. Safe to call from any thread: the window asks
    // after the worker's scan has ended, while a new scan may already run.
    std::vector<PortOpenFailure> ScanFailures() const;

private:
    bool OpenPath(int n, const std::string& portPath);
    void Opened();
    void ReleaseHeld();
    bool WriteOneByte(const std::uint8_t* byte);
    int WaitForOutputToLeave();
    bool Abandoned() const { return abandon && abandon->Raised(); }
    void NoteProgress();
    void NoteActivity();
    void NoteFault(LineFault fault) { lastFault.store(fault); }
    bool Fail(PortOpenError error, int systemError);
    PortList ListPorts() const;

    LinkTiming timing;
    PortLister lister;
    int portNumber = 0;
    std::unique_ptr<PortDevice> device;
    bool ownDevice = false;  // device is a registered one, not the platform's
    std::string path;
    PortOpenFailure lastFailure;
    const StopSignal* abandon = nullptr;
    const StopSignal* readStop = nullptr;
    // A send fell short: the unit may hold the head of a command, and
    // nothing more goes out until the port is opened again.
    bool sendsRefused = false;
    // HoldPort: the unit's path, and its port kept open while closed.
    bool hold = false;
    std::string unitPath;
    std::unique_ptr<PortDevice> held;
    std::string heldPath;
    bool heldOwn = false;  // held is a registered device, not the platform's
    // Read by other threads to see whether the line still moves.
    std::atomic<bool> sending{false};
    std::atomic<std::chrono::steady_clock::rep> lastProgress{0};
    // When a byte last moved either way; read by other threads to see
    // whether the line has gone quiet.
    std::atomic<bool> open{false};
    std::atomic<std::chrono::steady_clock::rep> lastActivity{0};
    std::atomic<std::chrono::steady_clock::rep> lastByteIn{0};
    std::atomic<std::uint64_t> openings{0};
    std::atomic<std::uint64_t> bytesSent{0};
    std::atomic<LineFault> lastFault{LineFault::None};
    std::atomic<WireTap*> wireTap{nullptr};
    mutable std::mutex scanMutex;
    std::vector<PortOpenFailure> scanFailures;  // guarded by scanMutex
};
