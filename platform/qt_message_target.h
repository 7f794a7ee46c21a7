#pragma once
// The worker's posted messages, delivered as events to a Qt object on its
// own thread, in posting order.

#include "link/message_target.h"

#include <QEvent>
#include <QObject>

#include <mutex>

class WorkerMessageEvent : public QEvent {
public:
    WorkerMessageEvent(unsigned posted, std::uintptr_t postedWParam, std::intptr_t postedLParam)
        : QEvent(EventType()),
          message(posted),
          wParam(postedWParam),
          lParam(postedLParam)
    {}

    static QEvent::Type EventType();

    const unsigned message;
    const std::uintptr_t wParam;
    const std::intptr_t lParam;
};

// Posts each message as a WorkerMessageEvent to the receiver. Detach before
// the receiver goes away; messages posted after that are dropped.
class QtMessageTarget : public MessageTarget {
public:
    explicit QtMessageTarget(QObject* target) : receiver(target) {}
    void Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;
    void Detach();

private:
    std::mutex mutex;
    QObject* receiver;
};
