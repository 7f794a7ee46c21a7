#pragma once
// Keeps Enter and Escape away from a dialog: neither closes it nor presses a
// button, wherever the focus is inside it.

#include <QObject>

class QWidget;

class EnterEscapeFilter : public QObject {
public:
    // Watches the whole application for key presses aimed at dialog's window.
    explicit EnterEscapeFilter(QWidget* dialog);
    ~EnterEscapeFilter() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* dialog_;
};
