#include "link/proc_thread.h"

#include <system_error>

#include "link/debug_log.h"

CProcThread::CProcThread(LinkTiming timing) : port(timing), timing(timing), protocol(timing)
{
    protocol.SetStopSignal(&stop);
}

CProcThread::~CProcThread()
{
    Shutdown();
}

void CProcThread::Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    if (MessageTarget* target = targetWindow.load())
        target->Post(message, wParam, lParam);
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
    if (shutDown)
        return false;
    ReapFinished();

    const JobCode code = jobCode.load();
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
        std::thread thread([this, code, previous, finished] {
            // One job at a time on the port: wait for the one before.
            if (previous.valid())
                previous.wait();
            ThreadProc(code);
            finished->set_value();
        });
        runs.push_back(Run{std::move(thread), done});
        lastDone = done;
    } catch (const std::system_error&) {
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
    for (Run& run : toJoin)
        run.thread.join();
}

FrameBuffer CProcThread::CopyFrameBuffer(int k) const
{
    std::lock_guard lock(frameMutex);
    return frameBuffers[k == 0 ? 0 : 1];
}

void CProcThread::ThreadProc(JobCode code)
{
    DebugLog("CProcThread::ThreadProc() started\n");
    // A job queued behind a shutdown is skipped: nobody is listening.
    if (!Aborted() && PauseFor(timing.jobStartPause, &stop))
        RunJob(code);
    EndOfJob();
    Post(WM_JOB_ENDED, 0, 0);
}

void CProcThread::EndOfJob()
{
    {
        // Under the lock, so that a job started meanwhile keeps busy set.
        std::lock_guard idle(idleMutex);
        if (outstanding.fetch_sub(1) == 1)
            busy.store(0);
    }
    idleChanged.notify_all();
}

void CProcThread::FailureStep()
{
    Post(WM_COMM_LOST, kLostExchangeFailed, 0);
    port.Close();
}

bool CProcThread::ReadSettings()
{
    ParameterBlock block{};
    if (!protocol.ReceiveParameterBlock(port, block))
        return false;
    settings.Update([&](DeviceSettings& s) { DecodeParameterBlock(block, s); });
    return true;
}

bool CProcThread::WriteSettings()
{
    return protocol.WriteParameterBlock(port, settings.Get());
}

void CProcThread::RunJob(JobCode code)
{
    switch (code) {
    case JobCode::Connect: {
        const auto identify = [this](SerialPort& p) {
            if (Aborted())
                return false;
            DeviceSettings scratch{};
            if (!protocol.Identify(p, scratch))
                return false;
            settings.Update([&](DeviceSettings& s) {
                s.model = scratch.model;
                s.serial = scratch.serial;
            });
            return true;
        };
        // A failed block read leaves the identified port open; the next
        // Open closes it.
        if (port.Connect(identify) && ReadSettings()) {
            Post(WM_SETTINGS_OR_STATUS, kSettingsRead, 0);
            Post(WM_IDENTIFIED, 0, 0);
        } else {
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
    case JobCode::SelfEqRun:
        stopRequest.store(0);
        RunLiveLoop(LiveMode::SelfEq);
        break;
    case JobCode::ManualRun:
        stopRequest.store(0);
        RunLiveLoop(LiveMode::Manual);
        break;
    case JobCode::AutoEqRun:
        stopRequest.store(0);
        RunLiveLoop(LiveMode::AutoEq);
        break;
    case JobCode::WriteSettings:
        if (WriteSettings())
            Post(WM_WRITTEN, 0, 0);
        else
            FailureStep();
        break;
    case JobCode::SendVolume:
        if (protocol.SendVolume(port, volumeToSend.load()))
            Post(WM_WRITTEN, 0, 0);
        else
            FailureStep();
        break;
    case JobCode::SelectPreset:
        if (protocol.SendPresetSelect(port, presetToSend.load()))
            Post(WM_WRITTEN, 0, 0);
        else
            FailureStep();
        break;
    case JobCode::SaveAndExit:
        protocol.SendSaveAndExit(port);
        FailureStep();
        break;
    case JobCode::ExitWithoutSaving:
        protocol.SendExitWithoutSaving(port);
        FailureStep();
        break;
    case JobCode::FactoryReset:
        protocol.SendFactoryReset(port);
        FailureStep();
        break;
    case JobCode::MuteToggle:
        if (protocol.SendMuteToggle(port))
            Post(WM_SETTINGS_OR_STATUS, kSettingsRead, 0);
        else
            FailureStep();
        break;
    default:
        break;  // a code that names no job
    }
}

void CProcThread::RunLiveLoop(LiveMode mode)
{
    protocol.SendModeCommand(port, mode);
    while (stopRequest.load() == 0 && !Aborted()) {
        HalfCycleEnd end = RunHalfCycle(0, mode);
        if (end == HalfCycleEnd::Continue)
            end = RunHalfCycle(1, mode);
        if (end == HalfCycleEnd::JobEnded)
            return;
        if (end == HalfCycleEnd::Aborted)
            break;
    }
    // Stopped by the window (1), or torn down: leave the device idle. Any
    // other stop value ends the run without a word to the device.
    if (stopRequest.load() == 1 || Aborted()) {
        if (protocol.SendModeCommand(port, LiveMode::None))
            Post(WM_SETTINGS_OR_STATUS, kSettingsRead, 0);
        else
            FailureStep();
    }
}

CProcThread::HalfCycleEnd CProcThread::RunHalfCycle(int k, LiveMode mode)
{
    // An exchange cut short by teardown is no device failure: the run just
    // ends, and still tells the device to stop.
    const auto fail = [this] {
        if (Aborted())
            return HalfCycleEnd::Aborted;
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
    if (Aborted())
        return HalfCycleEnd::Aborted;

    if (mode == LiveMode::Manual) {
        if (!WriteSettings())
            return fail();
        Post(WM_WRITTEN, 0, 0);
    } else {
        if (!ReadSettings())
            return fail();
        Post(WM_SETTINGS_OR_STATUS, kSettingsRead, 0);
    }
    if (Aborted())
        return HalfCycleEnd::Aborted;

    int status = 0;
    if (!protocol.GetStatus(port, status))
        return fail();
    Post(WM_SETTINGS_OR_STATUS, kStatusReply, status);

    // Each flag is taken and cleared in one step, so a request made while
    // this runs is served on the next half-cycle instead of being lost.
    if (volumePending.exchange(0) != 0) {
        if (!protocol.SendVolume(port, volumeToSend.load()))
            return fail();
        Post(WM_WRITTEN, 0, 0);
    }
    if (presetPending.exchange(0) != 0) {
        if (protocol.SendPresetSelect(port, presetToSend.load()))
            Post(WM_WRITTEN, 0, 0);
        else if (k == 1)
            return fail();
    }
    if (mutePending.exchange(0) != 0) {
        if (protocol.SendMuteToggle(port))
            Post(WM_SETTINGS_OR_STATUS, kSettingsRead, 0);
    }
    return HalfCycleEnd::Continue;
}
