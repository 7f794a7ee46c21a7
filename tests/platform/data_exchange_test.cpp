// Number texts and the exchange between members and edits, with its refusal
// of text that is not a number.
#include "platform/data_exchange.h"
#include "platform/controls.h"
#include "platform/prompter.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QtTest>

class TestDataExchange : public QObject {
    Q_OBJECT
private slots:
    void formatFloat_data();
    void formatFloat();
    void parseInt_data();
    void parseInt();
    void parseFloat_data();
    void parseFloat();
    void numberUnderWay_data();
    void numberUnderWay();
    void putWritesEveryKind();
    void takeStopsAtTheFirstBadEdit_data();
    void takeStopsAtTheFirstBadEdit();
    void scriptedPrompterAnswersInOrder();
};

void TestDataExchange::formatFloat_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 1.0f << "1";
    QTest::newRow("negative half") << -2.5f << "-2.5";
    QTest::newRow("tenth, float noise hidden") << -0.2f << "-0.2";
    QTest::newRow("zero") << 0.0f << "0";
    QTest::newRow("six digits") << 123.4567f << "123.457";
    QTest::newRow("q spin value") << 0.1f << "0.1";
    QTest::newRow("large goes exponential") << 1234567.0f << "1.23457e+06";
    QTest::newRow("level") << -13.0f << "-13";
}

void TestDataExchange::formatFloat()
{
    QFETCH(float, value);
    QFETCH(QString, text);
    QCOMPARE(FormatFloat(value), text);
}

void TestDataExchange::parseInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("trailing");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << "42" << false << true << 42;
    QTest::newRow("blanks around") << "  -7\t " << false << true << -7;
    QTest::newRow("plus sign") << "+15" << false << true << 15;
    QTest::newRow("empty") << "" << false << false << 0;
    QTest::newRow("lone minus") << "-" << false << false << 0;
    QTest::newRow("letters") << "abc" << false << false << 0;
    QTest::newRow("trailing letters refused") << "12abc" << false << false << 0;
    QTest::newRow("trailing letters allowed") << "12abc" << true << true << 12;
    QTest::newRow("decimal refused") << "1.5" << false << false << 0;
    QTest::newRow("too large") << "99999999999" << false << false << 0;
    QTest::newRow("two signs") << "+-3" << false << false << 0;
}

void TestDataExchange::parseInt()
{
    QFETCH(QString, text);
    QFETCH(bool, trailing);
    QFETCH(bool, ok);
    QFETCH(int, value);
    int parsed = 0;
    QCOMPARE(ParseIntText(text, parsed, trailing), ok);
    if (ok) QCOMPARE(parsed, value);
}

void TestDataExchange::parseFloat_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<float>("value");
    QTest::newRow("plain") << "-2.35" << true << -2.35f;
    QTest::newRow("no leading digit") << ".5" << true << 0.5f;
    QTest::newRow("exponent") << "1e1" << true << 10.0f;
    QTest::newRow("integer") << " 6 " << true << 6.0f;
    QTest::newRow("lone dot") << "." << false << 0.0f;
    QTest::newRow("lone minus") << "-" << false << 0.0f;
    QTest::newRow("comma is not a point") << "1,5" << false << 0.0f;
    QTest::newRow("infinity refused") << "inf" << false << 0.0f;
    QTest::newRow("nan refused") << "nan" << false << 0.0f;
    QTest::newRow("beyond float") << "1e40" << false << 0.0f;
}

void TestDataExchange::parseFloat()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(float, value);
    float parsed = 0;
    QCOMPARE(ParseFloatText(text, parsed), ok);
    if (ok) QCOMPARE(parsed, value);
}

namespace {
struct Form {
    QWidget window;
    QLineEdit* a = new QLineEdit(&window);
    QLineEdit* b = new QLineEdit(&window);
    QLineEdit* c = new QLineEdit(&window);
    QRadioButton* r0 = new QRadioButton("Manual", &window);
    QRadioButton* r1 = new QRadioButton("Auto", &window);
    QRadioButton* r2 = new QRadioButton("Self", &window);
    Controls controls;
    Form()
    {
        a->setObjectName("10");
        b->setObjectName("11");
        c->setObjectName("12");
        r0->setObjectName("20");
        r1->setObjectName("21");
        r2->setObjectName("22");
        for (auto [id, w] : {std::pair<int, QWidget*>{10, a}, {11, b}, {12, c}, {20, r0}, {21, r1}, {22, r2}})
            controls.Add(id, w);
        b->move(0, 30);
        c->move(0, 60);
        r0->move(150, 0);
        r1->move(150, 30);
        r2->move(150, 60);
    }
};
}  // namespace

void TestDataExchange::numberUnderWay_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("decimal");
    QTest::addColumn<bool>("underWay");
    QTest::newRow("minus") << "-" << false << true;
    QTest::newRow("plus, blanks") << " + " << true << true;
    QTest::newRow("point") << "." << true << true;
    QTest::newRow("minus point") << "-." << true << true;
    QTest::newRow("point in an integer edit") << "." << false << false;
    QTest::newRow("number") << "-1" << true << false;
    QTest::newRow("empty") << "" << true << false;
    QTest::newRow("two signs") << "--" << true << false;
    QTest::newRow("letters") << "-x" << true << false;
}

void TestDataExchange::numberUnderWay()
{
    QFETCH(QString, text);
    QFETCH(bool, decimal);
    QFETCH(bool, underWay);
    QCOMPARE(NumberUnderWay(text, decimal), underWay);
}

void TestDataExchange::putWritesEveryKind()
{
    Form f;
    ScriptedPrompter prompter;
    int i = -12;
    float x = -2.5f;
    QString s = "--";
    int mode = 1;
    DataExchange dx(&f.window, f.controls, prompter, DataExchange::kPutIntoControls);
    dx.Int(10, i);
    dx.Float(11, x);
    dx.Text(12, s);
    dx.Radio({20, 21, 22}, mode);
    QVERIFY(dx.Ok());
    QCOMPARE(f.a->text(), QString("-12"));
    QCOMPARE(f.b->text(), QString("-2.5"));
    QCOMPARE(f.c->text(), QString("--"));
    QVERIFY(!f.r0->isChecked() && f.r1->isChecked() && !f.r2->isChecked());

    // Taking the radio group back reads the checked button.
    f.r2->setChecked(true);
    DataExchange take(&f.window, f.controls, prompter, DataExchange::kTakeFromControls);
    take.Radio({20, 21, 22}, mode);
    QCOMPARE(mode, 2);
    QVERIFY(prompter.Messages().empty());
}

void TestDataExchange::takeStopsAtTheFirstBadEdit_data()
{
    QTest::addColumn<QString>("intText");
    QTest::addColumn<QString>("floatText");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("badId");
    QTest::addColumn<int>("intAfter");
    QTest::addColumn<float>("floatAfter");
    QTest::addColumn<QString>("textAfter");
    QTest::newRow("all good") << "5"
                              << "1.5"
                              << "" << 0 << 5 << 1.5f << "new";
    QTest::newRow("bad integer stops before the rest") << "5x"
                                                       << "1.5"
                                                       << "Please enter an integer." << 10 << 1 << 9.0f << "old";
    QTest::newRow("empty float keeps it and what follows") << "5"
                                                           << ""
                                                           << "Please enter a number." << 11 << 5 << 9.0f << "old";
}

void TestDataExchange::takeStopsAtTheFirstBadEdit()
{
    QFETCH(QString, intText);
    QFETCH(QString, floatText);
    QFETCH(QString, message);
    QFETCH(int, badId);
    QFETCH(int, intAfter);
    QFETCH(float, floatAfter);
    QFETCH(QString, textAfter);
    Form f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.window.activateWindow();
    f.c->setFocus();
    f.a->setText(intText);
    f.b->setText(floatText);
    f.c->setText("new");
    ScriptedPrompter prompter;
    int i = 1;
    float x = 9.0f;
    QString s = "old";
    DataExchange dx(&f.window, f.controls, prompter, DataExchange::kTakeFromControls);
    dx.Int(10, i);
    dx.Float(11, x);
    dx.Text(12, s);
    QCOMPARE(i, intAfter);
    QCOMPARE(x, floatAfter);
    QCOMPARE(s, textAfter);
    QCOMPARE(dx.Ok(), message.isEmpty());
    if (message.isEmpty()) {
        QVERIFY(prompter.Messages().empty());
        return;
    }
    QCOMPARE(prompter.MessageTexts(), QStringList{message});
    QCOMPARE(prompter.Messages()[0].buttons, Prompter::Ok);
    QCOMPARE(prompter.Messages()[0].icon, Prompter::Exclamation);
    auto* bad = f.window.findChild<QLineEdit*>(QString::number(badId));
    QTRY_VERIFY(bad->hasFocus());
    QCOMPARE(bad->selectedText(), bad->text());
}

void TestDataExchange::scriptedPrompterAnswersInOrder()
{
    ScriptedPrompter p;
    p.QueueAnswer(Prompter::AnswerNo);
    p.QueueFile("/tmp/a.qsp");
    QCOMPARE(p.MessageBox(nullptr, "q1", Prompter::YesNoCancel, Prompter::Exclamation), Prompter::AnswerNo);
    // Unscripted: Cancel for a question, OK for a notice, no file.
    QCOMPARE(p.MessageBox(nullptr, "q2", Prompter::YesNoCancel, Prompter::Exclamation), Prompter::AnswerCancel);
    QCOMPARE(p.MessageBox(nullptr, "n", Prompter::Ok, Prompter::NoIcon), Prompter::AnswerOk);
    // A Yes/No question whose Yes cannot be taken back: No.
    QCOMPARE(p.MessageBox(nullptr, "q3", Prompter::YesNo, Prompter::Exclamation), Prompter::AnswerNo);
    QCOMPARE(p.OpenFileName(nullptr, {"Settings To Load", "QSP", "*.qsp", "QSP files (*.qsp)", false, {}}),
             QString("/tmp/a.qsp"));
    QCOMPARE(p.SaveFileName(nullptr, {}), QString());
    QCOMPARE(p.MessageTexts(), (QStringList{"q1", "q2", "n", "q3"}));
    QCOMPARE(p.FileRequests().size(), size_t(2));
    QVERIFY(!p.FileRequests()[0].save && p.FileRequests()[1].save);
    QCOMPARE(p.FileRequests()[0].dialog.title, QString("Settings To Load"));
}

QTEST_MAIN(TestDataExchange)
#include "data_exchange_test.moc"
