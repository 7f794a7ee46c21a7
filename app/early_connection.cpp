/*
 * Creates the worker and its message target, points the worker at the target, and starts the
 * Connect job.
 */
#include "app/early_connection.h"

#include "model/device_settings.h"

EarlyConnection StartEarlyConnection(PortLister portLister)
{
    EarlyConnection early;
    early.target = std::make_unique<QtMessageTarget>();
    early.worker = std::make_unique<CProcThread>();
    if (portLister) early.worker->port.SetPortLister(std::move(portLister));
    // The struct declares target first, so the worker, which holds this raw pointer, is destroyed
    // before it.
    early.worker->targetWindow = early.target.get();
    early.worker->settings.Update([](DeviceSettings& s) { ApplyDefaults(s); });
    early.worker->jobCode = JobCode::Connect;
    early.worker->StartJob();
    return early;
}
