// Every text of the two dialogs can be read whole in the box the layout gives
// it: labels (wrapped or not), buttons, radio buttons, and every entry of
// every list, in the dialog font on this machine's fonts. A clipped "24 dB/Oc"
// or a third line of "Low Pass Crossover Frequency" cut off at the bottom
// fails here with the control's id and text.
#include "app/korrivan_dlg.h"
#include "platform/controls.h"
#include "platform/prompter.h"
#include "presets/presets_dlg.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QtTest>

#include <memory>

namespace {

QString Name(const QWidget* w, const QString& text)
{
    return QStringLiteral("control %1 \"%2\"").arg(w->objectName(), text);
}

void CheckLabel(const QLabel* label, QStringList& clipped)
{
    const QString text = label->text();
    if (text.isEmpty() || !label->pixmap().isNull()) return;
    const QRect box = label->contentsRect();
    const QFontMetrics fm(label->font());
    if (label->wordWrap()) {
        // The lines as the label breaks them, and their height against the
        // box's.
        const QRect needed = fm.boundingRect(QRect(0, 0, box.width(), 10000), Qt::TextWordWrap, text);
        if (needed.height() > box.height() || needed.width() > box.width())
            clipped << Name(label, text) + QStringLiteral(" needs %1x%2 of %3x%4")
                                               .arg(needed.width())
                                               .arg(needed.height())
                                               .arg(box.width())
                                               .arg(box.height());
    } else if (fm.horizontalAdvance(text) > box.width() || fm.height() > box.height()) {
        clipped << Name(label, text) + QStringLiteral(" needs %1x%2 of %3x%4")
                                           .arg(fm.horizontalAdvance(text))
                                           .arg(fm.height())
                                           .arg(box.width())
                                           .arg(box.height());
    }
}

void CheckButton(const QPushButton* button, QStringList& clipped)
{
    QStyleOptionButton option;
    option.initFrom(button);
    const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const int needed = QFontMetrics(button->font()).horizontalAdvance(button->text());
    if (needed > contents.width())
        clipped << Name(button, button->text()) + QStringLiteral(" needs %1 of %2").arg(needed).arg(contents.width());
}

void CheckRadio(const QRadioButton* radio, QStringList& clipped)
{
    QStyleOptionButton option;
    option.initFrom(radio);
    option.text = radio->text();
    const QRect contents = radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
    const int needed = QFontMetrics(radio->font()).horizontalAdvance(radio->text());
    if (needed > contents.width())
        clipped << Name(radio, radio->text()) + QStringLiteral(" needs %1 of %2").arg(needed).arg(contents.width());
}

void CheckCombo(const QComboBox* combo, QStringList& clipped)
{
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.frame = combo->hasFrame();
    const QRect field =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    // The style draws the current entry one pixel in from each side; an
    // editable list's edit keeps two.
    const int room = combo->lineEdit() ? combo->lineEdit()->contentsRect().width() - 4 : field.width() - 2;
    const QFontMetrics fm(combo->font());
    for (int i = 0; i < combo->count(); ++i) {
        const QString item = combo->itemText(i);
        if (fm.horizontalAdvance(item) > room)
            clipped << Name(combo, item) + QStringLiteral(" needs %1 of %2").arg(fm.horizontalAdvance(item)).arg(room);
    }
}

QStringList ClippedTexts(const QWidget* root)
{
    QStringList clipped;
    for (const QLabel* label : root->findChildren<QLabel*>()) CheckLabel(label, clipped);
    for (const QPushButton* button : root->findChildren<QPushButton*>()) {
        // A hidden button that nothing ever shows has no text to read.
        if (button->isVisibleTo(root)) CheckButton(button, clipped);
    }
    for (const QRadioButton* radio : root->findChildren<QRadioButton*>()) CheckRadio(radio, clipped);
    for (const QComboBox* combo : root->findChildren<QComboBox*>()) CheckCombo(combo, clipped);
    return clipped;
}

}  // namespace

class TextFitTest : public QObject {
    Q_OBJECT

private slots:
    void mainWindowTextsFit()
    {
        ScriptedPrompter prompter;
        CKorrivanDlg dlg(&prompter, [] { return PortList{}; });
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        const QStringList clipped = ClippedTexts(&dlg);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
    }

    void presetsGridTextsFit()
    {
        DeviceSettings record{};
        ApplyDefaults(record);
        CPresetsDlg dlg;
        ScriptedPrompter prompter;
        dlg.SetPrompter(&prompter);
        dlg.settings = &record;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        const QStringList clipped = ClippedTexts(&dlg);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
    }

    // The check itself: a label squeezed below its text's width is reported.
    void aSqueezedLabelIsReported()
    {
        QWidget root;
        root.setFont(DialogFont());
        auto* label = new QLabel(QStringLiteral("Low Pass Crossover Frequency"), &root);
        label->setObjectName(QStringLiteral("7"));
        label->setWordWrap(true);
        label->setGeometry(0, 0, 60, 26);
        QCOMPARE(ClippedTexts(&root).size(), 1);
        label->setGeometry(0, 0, 200, 26);
        QVERIFY(ClippedTexts(&root).isEmpty());
    }
};

QTEST_MAIN(TextFitTest)
#include "text_fit_test.moc"
