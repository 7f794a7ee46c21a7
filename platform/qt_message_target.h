#pragma once
// The worker's posted messages, delivered as events to a Qt object on its
// own thread, in posting order.

#include "link/message_target.h"

#include <QEvent>
#include <QObject>

#include <mutex>
#include <vector>

class WorkerMessageEvent : public QEvent {
public:
    WorkerMessageEvent(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
        : QEvent(EventType()),
          message(message),
          wParam(wParam),
          lParam(lParam)
    {}

    static QEvent::Type EventType();

    const unsigned message;
    const std::uintptr_t wParam;
    const std::intptr_t lParam;
};

// Posts each message as a WorkerMessageEvent to the receiver. Made without
// one (for a worker started before its window is built, or before the
// application exists), it holds what is posted and posts that, in order,
// once Attach names the receiver. Detach before the receiver goes away;
// messages posted after that are dropped.
class QtMessageTarget : public MessageTarget {
public:
    QtMessageTarget() = default;
    explicit QtMessageTarget(QObject* target) : receiver(target) {}
    void Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;
    // Call on the receiver's thread, with the application up.
    void Attach(QObject* target);
    void Detach();

private:
    struct Held {
        unsigned message;
        std::uintptr_t wParam;
        std::intptr_t lParam;
    };
    std::mutex mutex;
    QObject* receiver = nullptr;
    bool detached = false;
    std::vector<Held> held;
};
