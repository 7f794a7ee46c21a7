#pragma once
// Shared helpers of the main-window tests: a shown dialog with a scripted
// prompter, and access to its controls by id.

#include "app/korrivan_dlg.h"
#include "platform/controls.h"
#include "platform/prompter.h"
#include "platform/qt_message_target.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>

#include <functional>

#include <memory>

inline const QString kTitleDisconnected = QStringLiteral("Untitled - Korrivan Quellstone VIZO Setup (Disconnected)");
inline const QString kTitleConnected = QStringLiteral("Untitled - Korrivan Quellstone VIZO Setup (Connected)");

// A port list with no port at all: the scan fails at once.
inline PortList NoPorts() { return {}; }

struct Window {
    ScriptedPrompter prompter;
    std::unique_ptr<CKorrivanDlg> dlg;

    explicit Window(PortLister ports = NoPorts)
    {
        dlg = std::make_unique<CKorrivanDlg>(&prompter, std::move(ports));
        dlg->show();
        if (!QTest::qWaitForWindowExposed(dlg.get())) qFatal("the window did not show");
        dlg->activateWindow();
    }

    template <typename T = QWidget> T* control(int id) const
    {
        T* w = FindControl<T>(dlg.get(), id);
        if (!w) qFatal("no control %d", id);
        return w;
    }
    QString text(int id) const
    {
        QWidget* w = control(id);
        if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
        if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
        if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
        if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
        return QString();
    }
    bool enabled(int id) const { return control(id)->isEnabled(); }
    // No job runs or waits, and the worker's busy flag, which the window's
    // commands look at, is down too (it falls just after the job count).
    bool workerIdle() const { return !dlg->Worker().ThreadRunning() && dlg->Worker().busy == 0; }
    bool commandEnabled(int command) const { return FindAction(dlg.get(), command)->isEnabled(); }
    void click(int id) { QTest::mouseClick(control<QAbstractButton>(id), Qt::LeftButton); }
    // Delivers a worker message as if the worker had posted it, at once.
    void deliver(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
    {
        WorkerMessageEvent event(message, wParam, lParam);
        QApplication::sendEvent(dlg.get(), &event);
    }
};

// Runs `open`, which brings up a modal box, and hands the box to `answer`
// each time the event loop turns while it is up. Gives up after about ten
// seconds, so a box nobody closes fails the test instead of hanging it.
inline void AnswerModal(const std::function<void()>& open, const std::function<void(QWidget*)>& answer)
{
    QTimer closer;
    int tries = 0;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget())
            answer(modal);
        else if (++tries > 500)
            closer.stop();
    });
    closer.start(20);
    open();
    closer.stop();
}
