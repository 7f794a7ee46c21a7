#include "platform/qt_message_target.h"

#include <QCoreApplication>

QEvent::Type WorkerMessageEvent::EventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void QtMessageTarget::Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    std::lock_guard lock(mutex_);
    if (receiver_)
        QCoreApplication::postEvent(receiver_, new WorkerMessageEvent(message, wParam, lParam));
    else if (!detached_)
        held_.push_back({message, wParam, lParam});
}

void QtMessageTarget::Attach(QObject* receiver)
{
    std::lock_guard lock(mutex_);
    if (detached_) return;
    // Under the lock: what the worker posts meanwhile comes after these.
    for (const Held& m : held_)
        QCoreApplication::postEvent(receiver, new WorkerMessageEvent(m.message, m.wParam, m.lParam));
    held_.clear();
    receiver_ = receiver;
}

void QtMessageTarget::Detach()
{
    std::lock_guard lock(mutex_);
    receiver_ = nullptr;
    detached_ = true;
    held_.clear();
}
