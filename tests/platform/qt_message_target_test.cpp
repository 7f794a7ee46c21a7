// The worker's messages reach the receiver on its own thread, in posting
// order, and none after it is detached.
#include "platform/qt_message_target.h"

#include <QtTest>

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
};

QTEST_MAIN(TestMessageTarget)
#include "qt_message_target_test.moc"
