// The worker's messages reach the receiver on its own thread, in posting
// order, and none after it is detached; those posted before a receiver was
// attached arrive first, in their order.
#include "platform/qt_message_target.h"

#include <QtTest>

#include <atomic>
#include <thread>

namespace {
class Receiver : public QObject {
public:
    QList<std::tuple<unsigned, std::uintptr_t, std::intptr_t>> got;
    QList<QThread*> threads;

protected:
    void customEvent(QEvent* event) override
    {
        if (event->type() != WorkerMessageEvent::EventType()) return;
        auto* m = static_cast<WorkerMessageEvent*>(event);
        got.append({m->message, m->wParam, m->lParam});
        threads.append(QThread::currentThread());
    }
};
}  // namespace

class TestMessageTarget : public QObject {
    Q_OBJECT
private slots:
    void deliversInOrderOnTheReceiversThread()
    {
        Receiver receiver;
        QtMessageTarget target(&receiver);
        std::thread worker([&] {
            for (int i = 0; i < 100; ++i) target.Post(WM_USER + 5, std::uintptr_t(i % 2), -i);
            target.Post(WM_USER + 6, 1, -1);
        });
        worker.join();
        QTRY_COMPARE(receiver.got.size(), 101);
        for (int i = 0; i < 100; ++i)
            QCOMPARE(receiver.got[i], std::make_tuple(WM_USER + 5, std::uintptr_t(i % 2), std::intptr_t(-i)));
        QCOMPARE(receiver.got[100], std::make_tuple(WM_USER + 6, std::uintptr_t(1), std::intptr_t(-1)));
        for (QThread* t : receiver.threads) QCOMPARE(t, QThread::currentThread());
    }

    void nothingArrivesAfterDetach()
    {
        Receiver receiver;
        QtMessageTarget target(&receiver);
        target.Detach();
        target.Post(WM_USER + 1, 3, 0);
        QCoreApplication::processEvents();
        QVERIFY(receiver.got.isEmpty());
    }

    void heldUntilAttachedThenDeliveredFirstInOrder()
    {
        Receiver receiver;
        QtMessageTarget target;
        std::atomic<bool> held{false};
        std::atomic<bool> attached{false};
        std::thread worker([&] {
            for (int i = 0; i < 50; ++i) target.Post(WM_USER + 5, 0, i);
            held = true;
            while (!attached.load()) std::this_thread::yield();
            for (int i = 50; i < 100; ++i) target.Post(WM_USER + 5, 0, i);
        });
        while (!held.load()) std::this_thread::yield();
        // Nothing goes anywhere before a receiver is named.
        QCoreApplication::processEvents();
        QVERIFY(receiver.got.isEmpty());
        target.Attach(&receiver);
        attached = true;
        worker.join();
        QTRY_COMPARE(receiver.got.size(), 100);
        for (int i = 0; i < 100; ++i) QCOMPARE(std::get<2>(receiver.got[i]), std::intptr_t(i));
    }

    void heldMessagesAreDroppedByDetach()
    {
        Receiver receiver;
        QtMessageTarget target;
        target.Post(WM_USER + 7, 0, 0);
        target.Detach();
        target.Attach(&receiver);
        target.Post(WM_USER + 1, 1, 0);
        QCoreApplication::processEvents();
        QVERIFY(receiver.got.isEmpty());
    }
};

QTEST_MAIN(TestMessageTarget)
#include "qt_message_target_test.moc"
