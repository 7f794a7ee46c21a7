/*
 * Hands posted worker messages to Qt's event queue under one mutex, holding them while no receiver
 * is attached and dropping them for good once detached.
 */
#include "platform/qt_message_target.h"

#include <QCoreApplication>

QEvent::Type WorkerMessageEvent::EventType()
{
    // Registered once, on first use, so every WorkerMessageEvent carries the same type.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void QtMessageTarget::Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    std::lock_guard lock(mutex);
    if (receiver)
        QCoreApplication::postEvent(receiver, new WorkerMessageEvent(message, wParam, lParam));
    else if (!detached)
        held.push_back({message, wParam, lParam});
}

void QtMessageTarget::Attach(QObject* target)
{
    std::lock_guard lock(mutex);
    if (detached) return;
    // Under the lock: what the worker posts meanwhile comes after these.
    for (const Held& m : held)
        QCoreApplication::postEvent(target, new WorkerMessageEvent(m.message, m.wParam, m.lParam));
    held.clear();
    receiver = target;
}

void QtMessageTarget::Detach()
{
    std::lock_guard lock(mutex);
    receiver = nullptr;
    // Detached stays set: a later Attach or Post holds nothing.
    detached = true;
    held.clear();
}
