#include "platform/up_down.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <cstdint>

namespace {
// The first repeat waits a little longer so that a single click stays one step.
constexpr int kFirstRepeatMs = 500;
constexpr int kRepeatMs = 100;
// How long a key release waits for the press that would make it a repeat.
// The window system sends the two together, so this only bounds the wait:
// a press that comes later than this starts a gesture of its own.
constexpr int kRepeatPressWaitMs = 150;
}  // namespace

UpDown::UpDown(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    repeat.setSingleShot(false);
    connect(&repeat, &QTimer::timeout, this, &UpDown::OnRepeat);
    keyEnd.setSingleShot(true);
    connect(&keyEnd, &QTimer::timeout, this, &UpDown::EndKeyGesture);
}

void UpDown::SetRange(int newLower, int newUpper)
{
    lower = newLower;
    upper = newUpper;
    SetPos(position);
}

void UpDown::SetPos(int newPos)
{
    const int lo = std::min(lower, upper);
    const int hi = std::max(lower, upper);
    position = std::clamp(static_cast<int>(static_cast<std::int16_t>(newPos)), lo, hi);
}

void UpDown::SetBuddy(QLineEdit* newBuddy)
{
    if (buddy) buddy->removeEventFilter(this);
    buddy = newBuddy;
    if (!buddy) return;
    buddy->installEventFilter(this);
    QRect r = buddy->geometry();
    const int w = width() > 0 ? width() : sizeHint().width();
    r.setWidth(std::max(0, r.width() - w));
    buddy->setGeometry(r);
    setGeometry(r.right() + 1, r.top(), w, r.height());
}

QSize UpDown::sizeHint() const { return QSize(15, 20); }

void UpDown::Step(int direction)
{
    const int toward = upper >= lower ? 1 : -1;
    SetPos(position + direction * toward);
    emit Scrolled(SB_THUMBPOSITION);
}

void UpDown::EndGesture() { emit Scrolled(SB_ENDSCROLL); }

void UpDown::EndKeyGesture()
{
    keyEnd.stop();
    if (keyDirection == 0) return;
    keyDirection = 0;
    EndGesture();
}

void UpDown::OnRepeat()
{
    repeat.setInterval(kRepeatMs);
    if (heldDirection != 0) Step(heldDirection);
}

void UpDown::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || heldDirection != 0 || !isEnabled()) {
        QWidget::mousePressEvent(event);
        return;
    }
    EndKeyGesture();
    heldDirection = event->position().y() < height() / 2.0 ? 1 : -1;
    update();
    Step(heldDirection);
    repeat.start(kFirstRepeatMs);
}

void UpDown::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || heldDirection == 0) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    repeat.stop();
    heldDirection = 0;
    update();
    EndGesture();
}

void UpDown::changeEvent(QEvent* event)
{
    // A control disabled in the middle of a gesture still ends it, so that the
    // owner never waits for an end that does not come.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        EndKeyGesture();
        if (heldDirection != 0) {
            repeat.stop();
            heldDirection = 0;
            EndGesture();
        }
    }
    QWidget::changeEvent(event);
}

bool UpDown::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != buddy || !isEnabled()) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool arrow = key->key() == Qt::Key_Up || key->key() == Qt::Key_Down;
        const int direction = key->key() == Qt::Key_Up ? 1 : -1;
        if (keyEnd.isActive()) {
            // A press at the very time of the release before it is the
            // window system's repeat of a key still held: the gesture goes
            // on. Anything else comes after the key was let go.
            const bool repeated =
                arrow && direction == keyDirection && (key->isAutoRepeat() || key->timestamp() == releaseTime);
            if (repeated)
                keyEnd.stop();
            else
                EndKeyGesture();
        }
        if (arrow) {
            keyDirection = direction;
            Step(keyDirection);
            return true;
        }
    } else if (event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            // Held keys repeat as release/press pairs. The platform marks
            // them as repeats when it can tell in time; when it cannot, the
            // release's time is kept, and a press of the same time goes on
            // with the gesture. A release without a time ends it at once.
            if (key->isAutoRepeat() || keyDirection == 0) return true;
            releaseTime = key->timestamp();
            if (releaseTime == 0)
                EndKeyGesture();
            else
                keyEnd.start(kRepeatPressWaitMs);
            return true;
        }
    } else if (event->type() == QEvent::FocusOut) {
        // The key's release goes wherever the focus went.
        EndKeyGesture();
    }
    return QWidget::eventFilter(watched, event);
}

void UpDown::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect halves[2] = {QRect(0, 0, width(), height() / 2),
                             QRect(0, height() / 2, width(), height() - height() / 2)};
    for (int i = 0; i < 2; ++i) {
        const int direction = i == 0 ? 1 : -1;
        QStyleOptionButton button;
        button.initFrom(this);
        button.rect = halves[i];
        if (heldDirection == direction)
            button.state |= QStyle::State_Sunken;
        else
            button.state |= QStyle::State_Raised;
        style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &button, &painter, this);
        QStyleOption arrow;
        arrow.initFrom(this);
        arrow.rect = halves[i].adjusted(2, 1, -2, -1);
        style()->drawPrimitive(i == 0 ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown, &arrow, &painter,
                               this);
    }
}
