// The spin control: range (forwards and backwards), clicks with auto-repeat,
// the buddy's arrow keys, and what it reports.
#include "platform/up_down.h"

#include <QLineEdit>
#include <QtTest>

namespace {
struct Fixture {
    QWidget window;
    QLineEdit* edit = new QLineEdit(&window);
    UpDown* spin = new UpDown(&window);
    QList<std::pair<int, int>> reports;  // (code, position at the report)

    Fixture()
    {
        edit->setGeometry(10, 10, 80, 20);
        edit->setText("untouched");
        spin->resize(15, 20);
        spin->SetBuddy(edit);
        QObject::connect(spin, &UpDown::Scrolled, spin, [this](int code) { reports.append({code, spin->GetPos()}); });
        window.resize(200, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
    }
    QPoint up() const { return QPoint(spin->width() / 2, 2); }
    QPoint down() const { return QPoint(spin->width() / 2, spin->height() - 3); }
};
constexpr int T = UpDown::SB_THUMBPOSITION;
constexpr int E = UpDown::SB_ENDSCROLL;

// A key event as the window system delivers it: with its time, and marked
// as a repeat only when the platform could tell.
void TimedKey(QWidget* to, QEvent::Type type, Qt::Key key, quint64 time, bool markedRepeat = false)
{
    QKeyEvent event(type, key, Qt::NoModifier, QString(), markedRepeat);
    event.setTimestamp(time);
    QApplication::sendEvent(to, &event);
}
}  // namespace

class TestUpDown : public QObject {
    Q_OBJECT
private slots:
    void setPosClampsIntoTheRange_data();
    void setPosClampsIntoTheRange();
    void clickSteps_data();
    void clickSteps();
    void holdingAnArrowRepeats();
    void arrowKeysInTheBuddyStepAndReleaseEnds();
    void aHeldKeyIsOneGestureThoughItsRepeatsAreNotMarked();
    void disabledSpinIgnoresInput();
};

void TestUpDown::setPosClampsIntoTheRange_data()
{
    QTest::addColumn<int>("lower");
    QTest::addColumn<int>("upper");
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("pos");
    QTest::newRow("inside") << 0 << 78 << 40 << 40;
    QTest::newRow("above") << 0 << 78 << 87 << 78;
    QTest::newRow("below") << 15 << 35 << 3 << 15;
    QTest::newRow("backwards, inside") << 38 << 0 << 12 << 12;
    QTest::newRow("backwards, above") << 38 << 0 << 50 << 38;
    QTest::newRow("backwards, below") << 38 << 0 << -4 << 0;
    // A word counts by its low 16 bits, as a signed number.
    QTest::newRow("word of -5") << 0 << 99 << 65531 << 0;
    QTest::newRow("word of 40000") << 0 << 99 << 40000 << 0;
    QTest::newRow("word of 70000, low bits 4464") << 0 << 99 << 70000 << 99;
    QTest::newRow("beyond 32 bits' sign, low bits 3") << 0 << 99 << 65539 << 3;
}

void TestUpDown::setPosClampsIntoTheRange()
{
    QFETCH(int, lower);
    QFETCH(int, upper);
    QFETCH(int, asked);
    QFETCH(int, pos);
    UpDown spin;
    QSignalSpy spy(&spin, &UpDown::Scrolled);
    spin.SetRange(lower, upper);
    spin.SetPos(asked);
    QCOMPARE(spin.GetPos(), pos);
    QCOMPARE(spy.count(), 0);  // setting the position never notifies
}

void TestUpDown::clickSteps_data()
{
    QTest::addColumn<int>("lower");
    QTest::addColumn<int>("upper");
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("upArrow");
    QTest::addColumn<int>("after");
    QTest::newRow("up raises") << 0 << 99 << 30 << true << 31;
    QTest::newRow("down lowers") << 0 << 99 << 30 << false << 29;
    QTest::newRow("backwards: up lowers") << 38 << 0 << 12 << true << 11;
    QTest::newRow("backwards: down raises") << 38 << 0 << 12 << false << 13;
    // At the end the step is still reported, with the position unchanged.
    QTest::newRow("up at the top") << 0 << 99 << 99 << true << 99;
    QTest::newRow("backwards: up at the top") << 38 << 0 << 0 << true << 0;
}

void TestUpDown::clickSteps()
{
    QFETCH(int, lower);
    QFETCH(int, upper);
    QFETCH(int, start);
    QFETCH(bool, upArrow);
    QFETCH(int, after);
    Fixture f;
    f.spin->SetRange(lower, upper);
    f.spin->SetPos(start);
    QTest::mouseClick(f.spin, Qt::LeftButton, {}, upArrow ? f.up() : f.down());
    QCOMPARE(f.reports, (QList<std::pair<int, int>>{{T, after}, {E, after}}));
    QCOMPARE(f.edit->text(), QString("untouched"));
}

void TestUpDown::holdingAnArrowRepeats()
{
    Fixture f;
    f.spin->SetRange(0, 200);
    f.spin->SetPos(10);
    QTest::mousePress(f.spin, Qt::LeftButton, {}, f.up());
    QTRY_VERIFY_WITH_TIMEOUT(f.reports.size() >= 3, 10000);
    QTest::mouseRelease(f.spin, Qt::LeftButton, {}, f.up());
    const int steps = f.reports.size() - 1;
    QCOMPARE(f.reports.last(), std::make_pair(E, 10 + steps));
    for (int i = 0; i < steps; ++i) QCOMPARE(f.reports[i], std::make_pair(T, 11 + i));
    // Nothing more once released.
    QTest::qWait(300);
    QCOMPARE(f.reports.size(), steps + 1);
}

void TestUpDown::arrowKeysInTheBuddyStepAndReleaseEnds()
{
    Fixture f;
    f.spin->SetRange(0, 12);
    f.spin->SetPos(2);
    QTest::keyPress(f.edit, Qt::Key_Up);
    QCOMPARE(f.reports, (QList<std::pair<int, int>>{{T, 3}}));
    // A held key repeats: further presses are steps, repeated releases are not ends.
    QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(f.edit, &repeatRelease);
    QTest::keyPress(f.edit, Qt::Key_Up);
    QCOMPARE(f.reports.size(), 2);
    QTest::keyRelease(f.edit, Qt::Key_Up);
    QCOMPARE(f.reports, (QList<std::pair<int, int>>{{T, 3}, {T, 4}, {E, 4}}));
    QTest::keyClick(f.edit, Qt::Key_Down);
    QCOMPARE(f.reports.mid(3), (QList<std::pair<int, int>>{{T, 3}, {E, 3}}));
    QCOMPARE(f.edit->text(), QString("untouched"));
    // Other keys still reach the edit.
    QTest::keyClicks(f.edit, "x");
    QCOMPARE(f.edit->text(), QString("untouchedx"));
}

void TestUpDown::aHeldKeyIsOneGestureThoughItsRepeatsAreNotMarked()
{
    Fixture f;
    f.spin->SetRange(0, 99);
    f.spin->SetPos(30);
    // Held: repeats come as a release and a press of the same time, which
    // the platform did not mark in time. One gesture, ended by the release
    // no press follows.
    TimedKey(f.edit, QEvent::KeyPress, Qt::Key_Up, 1000);
    for (quint64 t : {1500, 1540, 1580}) {
        TimedKey(f.edit, QEvent::KeyRelease, Qt::Key_Up, t);
        TimedKey(f.edit, QEvent::KeyPress, Qt::Key_Up, t);
    }
    TimedKey(f.edit, QEvent::KeyRelease, Qt::Key_Up, 1700);
    QCOMPARE(f.reports, (QList<std::pair<int, int>>{{T, 31}, {T, 32}, {T, 33}, {T, 34}}));
    QTRY_COMPARE_WITH_TIMEOUT(f.reports.size(), 5, 10000);
    QCOMPARE(f.reports.last(), std::make_pair(E, 34));

    // Pressed again later, or the other arrow: a gesture of its own, the
    // first one ended before its step.
    f.reports.clear();
    TimedKey(f.edit, QEvent::KeyPress, Qt::Key_Up, 2000);
    TimedKey(f.edit, QEvent::KeyRelease, Qt::Key_Up, 2100);
    TimedKey(f.edit, QEvent::KeyPress, Qt::Key_Up, 2200);
    TimedKey(f.edit, QEvent::KeyRelease, Qt::Key_Up, 2300);
    TimedKey(f.edit, QEvent::KeyPress, Qt::Key_Down, 2300);
    QCOMPARE(f.reports, (QList<std::pair<int, int>>{{T, 35}, {E, 35}, {T, 36}, {E, 36}, {T, 35}}));
    // The focus leaving ends a held key's gesture: its release goes elsewhere.
    f.window.setFocus();
    QCOMPARE(f.reports.last(), std::make_pair(E, 35));
    TimedKey(f.edit, QEvent::KeyRelease, Qt::Key_Down, 2400);
    QTest::qWait(400);
    QCOMPARE(f.reports.size(), 6);
}

void TestUpDown::disabledSpinIgnoresInput()
{
    Fixture f;
    f.spin->SetRange(0, 10);
    f.spin->SetPos(5);
    f.spin->setEnabled(false);
    QTest::mouseClick(f.spin, Qt::LeftButton, {}, f.up());
    QTest::keyClick(f.edit, Qt::Key_Up);
    QVERIFY(f.reports.isEmpty());
    QCOMPARE(f.spin->GetPos(), 5);
}

QTEST_MAIN(TestUpDown)
#include "up_down_test.moc"
