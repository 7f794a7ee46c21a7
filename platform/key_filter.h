#pragma once
// Keeps Enter and Escape away from a dialog: neither closes it nor presses a
// button, wherever the focus is inside it.

#include <QObject>

#include <functional>

class QWidget;

class EnterEscapeFilter : public QObject {
public:
    // Watches the whole application for key presses aimed at owner's window.
    // onEnter, when given, is told the widget an Enter or Return was
    // aimed at before the key is dropped: an edit's typing still ends there,
    // as it does on Enter anywhere else.
    explicit EnterEscapeFilter(QWidget* owner, std::function<void(QWidget*)> onEnter = {});
    ~EnterEscapeFilter() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* dialog;
    std::function<void(QWidget*)> enterPressed;
};
