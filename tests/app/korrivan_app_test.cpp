// The application around the main window: how it presents itself to the
// window system.
#include "app/korrivan_app.h"
#include "support/app_test_util.h"
#include "platform/prompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStyle>
#include <QtTest>

class TestKorrivanApp : public QObject {
    Q_OBJECT
private slots:
    void titlesReachTheWindowSystemAsTheyStand();
    void messageBoxesCarryTheProgramsName();
};

void TestKorrivanApp::titlesReachTheWindowSystemAsTheyStand()
{
    ConfigureApplication();
    // Qt's X11 and Windows back-ends append a display name, when one is
    // set, to every window title; the window's titles are exact texts.
    QCOMPARE(QGuiApplication::applicationDisplayName(), QGuiApplication::applicationName());
    QCOMPARE(QGuiApplication::applicationName(), QString("vizo-setup"));
    QCOMPARE(QApplication::style()->name(), QString("fusion"));
}

void TestKorrivanApp::messageBoxesCarryTheProgramsName()
{
    ConfigureApplication();
    QtPrompter prompter;
    QString title;
    QStringList buttons;
    Prompter::Answer answer = Prompter::AnswerCancel;
    AnswerModal([&] { answer = prompter.MessageBox(nullptr, "Save?", Prompter::YesNoCancel, Prompter::Exclamation); },
                [&](QWidget* modal) {
                    auto* box = qobject_cast<QMessageBox*>(modal);
                    if (!box) return;
                    title = box->windowTitle();
                    for (QAbstractButton* b : box->buttons()) buttons << b->text();
                    box->button(QMessageBox::No)->click();
                });
    QCOMPARE(answer, Prompter::AnswerNo);
    QCOMPARE(title, QString("Korrivan QS+ Setup"));
    QCOMPARE(buttons.size(), 3);
}

QTEST_MAIN(TestKorrivanApp)
#include "korrivan_app_test.moc"
