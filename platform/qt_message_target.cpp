#include "platform/qt_message_target.h"

#include <QCoreApplication>

QEvent::Type WorkerMessageEvent::EventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void QtMessageTarget::Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    std::lock_guard lock(mutex);
    if (receiver) QCoreApplication::postEvent(receiver, new WorkerMessageEvent(message, wParam, lParam));
}

void QtMessageTarget::Detach()
{
    std::lock_guard lock(mutex);
    receiver = nullptr;
}
