/*
 * Drops Enter, Return and Escape presses aimed anywhere in one dialog's window, first telling an
 * optional callback which widget got Enter or Return.
 */
#include "platform/key_filter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

EnterEscapeFilter::EnterEscapeFilter(QWidget* owner, std::function<void(QWidget*)> onEnter)
    : QObject(owner),
      dialog(owner),
      enterPressed(std::move(onEnter))
{
    // On the application, the filter sees each press before the focused child does, whichever
    // child that is.
    qApp->installEventFilter(this);
}

EnterEscapeFilter::~EnterEscapeFilter() { qApp->removeEventFilter(this); }

bool EnterEscapeFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == dialog) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && enterPressed)
            enterPressed(static_cast<QWidget*>(watched));
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) return true;
    }
    return QObject::eventFilter(watched, event);
}
