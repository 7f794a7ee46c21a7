#include "link/proc_thread.h"

#include <algorithm>
#include <system_error>

#include "link/debug_log.h"

CProcThread::CProcThread(LinkTiming timing) : port(timing), timing(timing), protocol(timing)
{
    protocol.SetStopSignal(&stop);
    protocol.SetAbandonSignal(&breakWrite);
    port.SetStopSignal(&abandon);
    port.SetReadStopSignal(&stop);
}

namespace {
// After "#MQ$" on a run that is broken off: the line counts as quiet after
// this long without a byte, and is waited for no longer than the limit. The
// reply to the exchange cut short may not have begun yet, so the quiet
// covers a unit's reply latency, not only the gaps of a stream.
constexpr std::chrono::milliseconds kStreamSettle{120};
constexpr std::chrono::milliseconds kStreamSettleLimit{300};

bool IsLiveRun(JobCode code)
{
    return code == JobCode::SelfEqRun || code == JobCode::ManualRun || code == JobCode::AutoEqRun;
}

bool NamesAJob(JobCode code)
{
    switch (code) {
    case JobCode::Connect:
    case JobCode::ReadSettings:
    case JobCode::SelfEqRun:
    case JobCode::ManualRun:
    case JobCode::AutoEqRun:
    case JobCode::WriteSettings:
    case JobCode::SendVolume:
    case JobCode::SelectPreset:
    case JobCode::SaveAndExit:
    case JobCode::ExitWithoutSaving:
    case JobCode::MuteToggle:
    case JobCode::FactoryReset:
    case JobCode::CheckWritten: return true;
    }
    return false;
}
}  // namespace

CProcThread::~CProcThread() { Shutdown(); }

void CProcThread::Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    if (MessageTarget* target = targetWindow.load()) target->Post(message, wParam, lParam);
}

void CProcThread::ReapFinished()
{
    for (auto it = runs.begin(); it != runs.end();) {
        if (it->done.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            it->thread.join();  // it has only its last instructions left
            it = runs.erase(it);
        } else {
            ++it;
        }
    }
}

bool CProcThread::StartJob()
{
    std::lock_guard lock(runsMutex);
    if (shutDown) return false;
    ReapFinished();

    Ticket ticket{jobCode.load(), 0, failures.load()};
    if (IsLiveRun(ticket.code)) {
        // Cleared when the run is queued, not when it begins: a stop set
        // from now on is meant for this run. One set before it is meant for
        // the runs before, which may still be ending.
        if (const int pending = stopRequest.exchange(0); pending != 0) {
            latchedStop.store(pending);
            stoppedThrough.store(liveRunsQueued);
        }
        ticket.liveRun = ++liveRunsQueued;
        liveRunsAhead.fetch_add(1);
    }
    auto finished = std::make_shared<std::promise<void>>();
    std::shared_future<void> done = finished->get_future().share();
    std::shared_future<void> previous = lastDone;
    // Busy before the thread exists, so the window can never see an idle
    // worker between asking for a job and the job starting.
    {
        std::lock_guard idle(idleMutex);
        outstanding.fetch_add(1);
        busy.store(1);
    }
    try {
        std::thread thread([this, ticket, previous, finished] {
            // One job at a time on the port: wait for the one before.
            if (previous.valid()) previous.wait();
            ThreadProc(ticket);
            finished->set_value();
        });
        runs.push_back(Run{std::move(thread), done});
        lastDone = done;
    } catch (const std::system_error&) {
        if (IsLiveRun(ticket.code)) LiveRunEnded();
        EndOfJob();
        DebugLog("Couldn't create worker thread\r\n");
        Post(WM_COMM_LOST, kLostNoThread, 0);
        Post(WM_JOB_ENDED, 1, 0);
        return false;
    }
    return true;
}

bool CProcThread::WaitUntilIdle(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(idleMutex);
    return idleChanged.wait_for(lock, timeout, [this] { return outstanding.load() == 0; });
}

void CProcThread::Shutdown()
{
    // From here on the window hears nothing more.
    targetWindow.store(nullptr);
    stopRequest.store(1);
    stop.Raise();
    std::vector<Run> toJoin;
    {
        std::lock_guard lock(runsMutex);
        shutDown = true;
        toJoin.swap(runs);
    }
    for (Run& run : toJoin) {
        // A write under way finishes its pages; a line that has stopped
        // taking bytes is given up, so that closing never hangs on it.
        while (run.done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
            if (port.StalledFor() >= timing.stallLimit) Abandon();
        }
        run.thread.join();
    }
}

FrameBuffer CProcThread::CopyFrameBuffer(int k) const
{
    std::lock_guard lock(frameMutex);
    return frameBuffers[k == 0 ? 0 : 1];
}

void CProcThread::ThreadProc(const Ticket& ticket)
{
    DebugLog("CProcThread::ThreadProc() started\n");
    if (ticket.code == JobCode::SaveAndExit || ticket.code == JobCode::ExitWithoutSaving ||
        ticket.code == JobCode::FactoryReset)
        restartCommandLeft.store(false);  // until this one has left whole
    // A job queued behind a shutdown is skipped: nobody is listening.
    if (!Aborted() && PauseFor(timing.jobStartPause, &stop)) {
        // A job queued behind one that failed would fail on the port that
        // failure closed, and the window would count one loss twice. A
        // connection opens its own port and always runs; a code that names
        // no job has nothing to report.
        if (ticket.code != JobCode::Connect && NamesAJob(ticket.code) && failures.load() != ticket.failuresSeen) {
            std::intptr_t argument = 0;
            if (ticket.code == JobCode::SelectPreset)
                argument = presetToSend.load();
            else if (ticket.code == JobCode::SendVolume)
                argument = volumeToSend.load();
            Post(WM_JOB_SKIPPED, static_cast<std::uintptr_t>(ticket.code), argument);
        } else {
            RunJob(ticket);
        }
    }
    // Run, skipped or torn down: a live run gives back its flags.
    if (IsLiveRun(ticket.code)) LiveRunEnded();
    EndOfJob();
    Post(WM_JOB_ENDED, 0, 0);
}

void CProcThread::EndOfJob()
{
    {
        // Under the lock, so that a job started meanwhile keeps busy set.
        std::lock_guard idle(idleMutex);
        if (outstanding.fetch_sub(1) == 1) busy.store(0);
    }
    idleChanged.notify_all();
}

void CProcThread::FailureStep()
{
    CountFailure();
    Post(WM_COMM_LOST, kLostExchangeFailed, 0);
    port.Close();
}

int CProcThread::StopValue(std::uint64_t run) const
{
    if (run <= stoppedThrough.load()) return latchedStop.load();
    return stopRequest.load();
}

bool CProcThread::HandToLiveRun(std::atomic<int>& pending)
{
    if (liveRunsAhead.load() == 0) return false;
    pending.store(1);
    // Still a run ahead: it serves the flag, or the last one gives it back
    // when it ends, since its count falls only after this store.
    if (liveRunsAhead.load() > 0) return true;
    // The last run ended meanwhile. Whoever clears the flag first owns it:
    // its report (WM_JOB_SKIPPED follows), or the caller, who sends it as a job.
    return pending.exchange(0) == 0;
}

void CProcThread::LiveRunEnded()
{
    // Only the last run ahead gives the flags back: one queued behind it
    // serves them.
    if (liveRunsAhead.fetch_sub(1) == 1) ReportUnservedRequests();
}

void CProcThread::ReportUnservedRequests()
{
    // Requests the run took as flags and did not get to: the window must
    // not go on believing they were carried out.
    if (volumePending.exchange(0) != 0)
        Post(WM_JOB_SKIPPED, static_cast<std::uintptr_t>(JobCode::SendVolume), volumeToSend.load());
    if (presetPending.exchange(0) != 0)
        Post(WM_JOB_SKIPPED, static_cast<std::uintptr_t>(JobCode::SelectPreset), presetToSend.load());
    if (mutePending.exchange(0) != 0) Post(WM_JOB_SKIPPED, static_cast<std::uintptr_t>(JobCode::MuteToggle), 0);
}

void CProcThread::ExpectBlock(const ParameterBlock& block)
{
    std::lock_guard lock(checkMutex);
    expectedBlock = block;
    expectedOpening = port.Openings();
}

void CProcThread::ForgetWrittenBlock()
{
    std::lock_guard lock(checkMutex);
    expectedBlock.reset();
}

WriteCheck CProcThread::LastWriteCheck() const
{
    std::lock_guard lock(checkMutex);
    return lastCheck;
}

bool CProcThread::CheckWritten()
{
    WriteCheck check;
    check.opening = port.Openings();
    std::optional<ParameterBlock> expected;
    {
        std::lock_guard lock(checkMutex);
        lastCheck = WriteCheck{};
        if (expectedOpening == check.opening) expected = expectedBlock;
    }
    const auto done = [&](bool ok) {
        std::lock_guard lock(checkMutex);
        lastCheck = check;
        return ok;
    };
    if (!port.IsOpen()) {
        check.result = WriteCheck::Result::NotRead;
        check.fault = LineFault::HungUp;
        return done(false);
    }
    if (!expected) {
        check.result = WriteCheck::Result::NothingWritten;
        return done(true);
    }
    ParameterBlock back{};
    if (!protocol.ReadBackBlock(port, back)) {
        check.result = WriteCheck::Result::NotRead;
        check.fault = port.LastFault() == LineFault::None ? LineFault::NoReply : port.LastFault();
        return done(false);
    }
    check.unkept = UnkeptBytes(*expected, back);
    check.result = check.unkept.empty() ? WriteCheck::Result::Verified : WriteCheck::Result::Unkept;
    check.bytesSent = port.BytesSent();
    if (!check.unkept.empty()) {
        // The unit was seen to hold other values than it was given.
        DeviceSettings held = settings.Get();
        DecodeParameterBlock(back, held);
        SetUnitValues(held);
    }
    return done(true);
}

bool CProcThread::CheckHeldByLastRead(const DeviceSettings& written)
{
    std::lock_guard lock(checkMutex);
    if (!readBlock || !port.IsOpen() || readOpening != port.Openings() || readBytesSent != port.BytesSent())
        return false;
    // The block a write would send: the read block is its template.
    if (!UnkeptBytes(EncodeParameterBlock(*readBlock, written), *readBlock).empty()) return false;
    WriteCheck check;
    check.result = WriteCheck::Result::Verified;
    check.opening = readOpening;
    check.bytesSent = readBytesSent;
    lastCheck = check;
    return true;
}

bool CProcThread::SaveAllowed() const
{
    const WriteCheck check = LastWriteCheck();
    return check.Verified() && port.IsOpen() && check.opening == port.Openings() && check.bytesSent == port.BytesSent();
}

bool CProcThread::SendVolume(int volume)
{
    if (!protocol.SendVolume(port, volume)) {
        ForgetWrittenBlock();  // the unit may hold either volume
        return false;
    }
    // The unit stores it in the column it has selected.
    const int column = presetSelected.load();
    std::lock_guard lock(checkMutex);
    if (!expectedBlock) return true;
    if (column < 0 || column >= kColumnCount) {
        expectedBlock.reset();
        return true;
    }
    const FieldInfo& f = FieldInfoOf(SettingsField::Volume);
    const int offset = (column == 0 ? f.setupByte : f.presetByte).offset;
    (*expectedBlock)[BlockOffsetOfAddress(column * kColumnRecordSize + offset)] =
        static_cast<std::uint8_t>(std::clamp(volume, 0, 99));
    return true;
}

bool CProcThread::ReadSettings()
{
    ParameterBlock block{};
    if (!protocol.ReceiveParameterBlock(port, block)) return false;
    {
        std::lock_guard lock(checkMutex);
        readBlock = block;
        readOpening = port.Openings();
        readBytesSent = port.BytesSent();
    }
    // Taken under the same lock as the decode, so that an edit the window
    // makes just after it is not mistaken for the unit's.
    const DeviceSettings read = settings.Update([&](DeviceSettings& s) {
        DecodeParameterBlock(block, s);
        return s;
    });
    SetUnitValues(read);
    return true;
}

std::optional<DeviceSettings> CProcThread::UnitValues() const
{
    std::lock_guard lock(unitValuesMutex);
    return unitValues;
}

void CProcThread::SetUnitValues(std::optional<DeviceSettings> values)
{
    std::lock_guard lock(unitValuesMutex);
    unitValues = values;
}

bool CProcThread::SelectPreset()
{
    const int column = presetToSend.load();
    if (!protocol.SendPresetSelect(port, column)) return false;
    presetSelected.store(column);
    return true;
}

bool CProcThread::WriteSettings()
{
    {
        // A check made before this write says nothing about it.
        std::lock_guard lock(checkMutex);
        lastCheck = WriteCheck{};
    }
    const DeviceSettings sent = settings.Get();
    ParameterBlock block{};
    if (!protocol.WriteParameterBlock(port, sent, &block)) {
        ForgetWrittenBlock();  // the unit may hold part of it: nothing is taken as written
        return false;
    }
    ExpectBlock(block);
    SetUnitValues(sent);
    return true;
}

void CProcThread::RunJob(const Ticket& ticket)
{
    switch (ticket.code) {
    case JobCode::Connect: {
        const auto identify = [this](SerialPort& p) {
            if (Aborted()) return false;
            DeviceSettings scratch{};
            if (!protocol.Identify(p, scratch)) return false;
            settings.Update([&](DeviceSettings& s) { s = WithIdentityOf(s, scratch); });
            return true;
        };
        // A failed block read leaves the identified port open; the next
        // Open closes it.
        presetSelected.store(-1);
        if (port.Connect(identify) && ReadSettings()) {
            Post(WM_SETTINGS_OR_STATUS, kSettingsRead, 0);
            Post(WM_IDENTIFIED, 0, 0);
        } else {
            CountFailure();
            Post(WM_COMM_LOST, kLostNoDevice, 0);
        }
        break;
    }
    case JobCode::ReadSettings:
        if (ReadSettings())
            Post(WM_SETTINGS_OR_STATUS, kSettingsRead, 0);
        else
            FailureStep();
        break;
    case JobCode::SelfEqRun: RunLiveLoop(LiveMode::SelfEq, ticket.liveRun); break;
    case JobCode::ManualRun: RunLiveLoop(LiveMode::Manual, ticket.liveRun); break;
    case JobCode::AutoEqRun: RunLiveLoop(LiveMode::AutoEq, ticket.liveRun); break;
    case JobCode::WriteSettings:
        if (WriteSettings())
            Post(WM_WRITTEN, 0, 0);
        else
            FailureStep();
        break;
    case JobCode::SendVolume:
        if (SendVolume(volumeToSend.load()))
            Post(WM_WRITTEN, 0, 0);
        else
            FailureStep();
        break;
    case JobCode::SelectPreset:
        if (SelectPreset())
            Post(WM_WRITTEN, 0, 0);
        else
            FailureStep();
        break;
    case JobCode::CheckWritten:
        if (CheckWritten())
            Post(WM_WRITE_CHECKED, LastWriteCheck().Verified() ? 1 : 0, 0);
        else
            FailureStep();
        break;
    case JobCode::SaveAndExit: {
        // Only what the unit was seen to hold, on this connection, with
        // nothing sent since: the unit does not answer "#XS$", and nothing
        // can be read of what it saved.
        if (!SaveAllowed()) {
            Post(WM_JOB_SKIPPED, static_cast<std::uintptr_t>(JobCode::SaveAndExit), 0);
            break;
        }
        bool whole = false;
        protocol.SendSaveAndExit(port, &whole);
        restartCommandLeft.store(whole);
        FailureStep();
        break;
    }
    case JobCode::ExitWithoutSaving: {
        SetUnitValues(std::nullopt);  // it drops what the run gave it
        ForgetWrittenBlock();
        bool whole = false;
        protocol.SendExitWithoutSaving(port, &whole);
        restartCommandLeft.store(whole);
        FailureStep();
        break;
    }
    case JobCode::FactoryReset: {
        SetUnitValues(std::nullopt);
        ForgetWrittenBlock();
        bool whole = false;
        protocol.SendFactoryReset(port, &whole);
        restartCommandLeft.store(whole);
        FailureStep();
        break;
    }
    case JobCode::MuteToggle:
        if (protocol.SendMuteToggle(port))
            Post(WM_SETTINGS_OR_STATUS, kSettingsRead, 0);
        else
            FailureStep();
        break;
    }
    // A number that names no job (NamesAJob) does nothing.
}

void CProcThread::RunLiveLoop(LiveMode mode, std::uint64_t run)
{
    // Auto and Self EQ set the unit's own bands: what it holds is its own.
    if (mode != LiveMode::Manual) ForgetWrittenBlock();
    protocol.SendModeCommand(port, mode);
    while (StopValue(run) == 0 && !Aborted()) {
        HalfCycleEnd end = RunHalfCycle(0, mode);
        if (end == HalfCycleEnd::Continue) end = RunHalfCycle(1, mode);
        if (end == HalfCycleEnd::JobEnded) return;
        if (end == HalfCycleEnd::Aborted) break;
    }
    // Stopped by the window (1), or torn down: leave the device idle. Any
    // other stop value ends the run without a word to the device.
    if (StopValue(run) == 1 || Aborted()) {
        if (protocol.SendModeCommand(port, LiveMode::None)) {
            Post(WM_SETTINGS_OR_STATUS, kSettingsRead, 0);
            // The next job on this port (another run, a block read) must
            // not find the end of this run's stream in front of its reply.
            // Broken off, what the unit still sends (the reply to the
            // exchange that was cut short) is dropped until it falls quiet.
            if (!Aborted())
                protocol.DiscardStreamTail(port);
            else
                port.DrainUntilQuiet(kStreamSettle, kStreamSettleLimit);
        } else {
            FailureStep();
        }
    }
}

CProcThread::HalfCycleEnd CProcThread::RunHalfCycle(int k, LiveMode mode)
{
    // An exchange cut short by teardown is no device failure: the run just
    // ends, and still tells the device to stop.
    const auto fail = [this] {
        if (Aborted()) return HalfCycleEnd::Aborted;
        FailureStep();
        return HalfCycleEnd::JobEnded;
    };

    std::array<std::int32_t, kFrameValueCount> values{};
    if (!protocol.ReadMeasurementFrame(port, values)) {
        if (!Aborted()) {
            std::lock_guard lock(frameMutex);
            frameBuffers[0].fill(0);
        }
        return fail();
    }
    {
        std::lock_guard lock(frameMutex);
        std::copy(values.begin(), values.end(), frameBuffers[k].begin());
    }
    Post(WM_FRAME, static_cast<std::uintptr_t>(k), 0);
    if (Aborted()) return HalfCycleEnd::Aborted;

    if (mode == LiveMode::Manual) {
        if (!WriteSettings()) return fail();
        Post(WM_WRITTEN, 0, 0);
    } else {
        if (!ReadSettings()) return fail();
        Post(WM_SETTINGS_OR_STATUS, kSettingsRead, 0);
    }
    if (Aborted()) return HalfCycleEnd::Aborted;

    int status = 0;
    if (!protocol.GetStatus(port, status)) return fail();
    Post(WM_SETTINGS_OR_STATUS, kStatusReply, status);

    // Each flag is taken and cleared in one step, so a request made while
    // this runs is served on the next half-cycle instead of being lost.
    if (volumePending.exchange(0) != 0) {
        if (!SendVolume(volumeToSend.load())) return fail();
        Post(WM_WRITTEN, 0, 0);
    }
    if (presetPending.exchange(0) != 0) {
        if (SelectPreset())
            Post(WM_WRITTEN, 0, 0);
        else if (k == 1)
            return fail();
    }
    if (mutePending.exchange(0) != 0) {
        if (protocol.SendMuteToggle(port)) Post(WM_SETTINGS_OR_STATUS, kSettingsRead, 0);
    }
    return HalfCycleEnd::Continue;
}
