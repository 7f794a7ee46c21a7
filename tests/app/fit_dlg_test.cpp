// The "Fit to Target" dialog on its own: its inputs, the figures it shows,
// its preview, and target files good and bad.
#include "app/fit_dlg.h"
#include "platform/controls.h"
#include "platform/prompter.h"
#include "plot/graph.h"
#include "plot/plot_mapping.h"
#include "resources/resource_ids.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStringEncoder>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// -14 dB with a +8 dB resonance at 45 Hz (Q 5) and a 4 dB dip at 90 Hz.
std::vector<float> MeasuredRoom()
{
    std::vector<float> measured(kMeasuredValueCount, -100.0f);
    const auto table = MeasuredFrequencyTable();
    auto mode = [](double f, double f0, double g, double q) {
        const double a = std::pow(10.0, g / 40.0), x = f / f0, d = (1 - x * x) * (1 - x * x);
        return 10.0 * std::log10((d + std::pow(x * a / q, 2)) / (d + std::pow(x / (a * q), 2)));
    };
    for (int j = 0; j < kMeasuredShownCount; ++j)
        measured[kMeasuredFirstShown + j] =
            static_cast<float>(-14.0 + mode(table[j], 45, 8, 5) + mode(table[j], 90, -4, 3));
    return measured;
}

bool ImageHas(const QImage& image, const QColor& colour)
{
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(x, y) == colour) return true;
    return false;
}

}  // namespace

class TestFitDlg : public QObject {
    Q_OBJECT
private:
    ScriptedPrompter prompter;
    QTemporaryDir dir;

    template <typename T> static T* Control(QWidget* dlg, int id)
    {
        T* w = FindControl<T>(dlg, id);
        if (!w) qFatal("no control %d", id);
        return w;
    }
    QString WriteFile(const char* name, const QByteArray& text)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) qFatal("cannot write %s", name);
        return path;
    }

private slots:
    void initTestCase() { QApplication::setStyle(QStyleFactory::create("Fusion")); }
    void init() { prompter.Clear(); }

    void fitsAtOnceWithTheDefaultInputs()
    {
        const std::vector<float> measured = MeasuredRoom();
        CFitDlg dlg(measured, prompter);
        const EqFitOptions o = dlg.Options();
        QCOMPARE(o.lowHz, 20.0);
        QCOMPARE(o.highHz, 120.0);
        QCOMPARE(o.bands, 8);
        QCOMPARE(o.maxBoostDb, 3.0);
        QVERIFY(!o.cutOnly);
        QVERIFY(o.target.points.empty());
        QVERIFY(Control<QRadioButton>(&dlg, IDC_FIT_TARGET_FLAT)->isChecked());

        QVERIFY(dlg.HasResult());
        const EqFitResult& r = dlg.Result();
        // The same figures the core gives for these inputs.
        EqFitResult expected;
        std::string error;
        QVERIFY(FitEqToTarget(measured, o, expected, error));
        QCOMPARE(r.eq, expected.eq);
        const QString text = Control<QLabel>(&dlg, IDC_FIT_RESULT)->text();
        QCOMPARE(text, QString("Deviation from the target, 20-120 Hz: %1 dB before, %2 dB after, with %3 bands")
                           .arg(expected.rmsBefore, 0, 'f', 2)
                           .arg(expected.rmsAfter, 0, 'f', 2)
                           .arg(expected.usedBands));
        QVERIFY(r.rmsAfter < 0.4 * r.rmsBefore);
        QVERIFY(Control<QPushButton>(&dlg, IDOK)->isEnabled());
        QCOMPARE(Control<QPushButton>(&dlg, IDOK)->text(), QString("Apply"));

        // The preview draws the predicted response.
        auto* graph = Control<CGraph>(&dlg, IDC_FIT_GRAPH);
        QVERIFY(graph->ShowsPredicted());
        QVERIFY(ImageHas(graph->grab().toImage(), CGraph::PredictedColour()));
    }

    void everyInputRefits()
    {
        CFitDlg dlg(MeasuredRoom(), prompter);
        Control<QCheckBox>(&dlg, IDC_FIT_CUT_ONLY)->setChecked(true);
        QVERIFY(dlg.Options().cutOnly);
        for (int b = 0; b < kBandCount; ++b) QVERIFY(dlg.Result().eq.level[b] <= 0);
        Control<QSpinBox>(&dlg, IDC_FIT_BANDS)->setValue(1);
        QCOMPARE(dlg.Result().usedBands, 1);
        Control<QDoubleSpinBox>(&dlg, IDC_FIT_MAX_BOOST)->setValue(1.5);
        QCOMPARE(dlg.Options().maxBoostDb, 1.5);
        Control<QSpinBox>(&dlg, IDC_FIT_LOW)->setValue(60);
        Control<QSpinBox>(&dlg, IDC_FIT_HIGH)->setValue(100);
        QCOMPARE(dlg.Options().lowHz, 60.0);
        QVERIFY(Control<QLabel>(&dlg, IDC_FIT_RESULT)->text().contains("60-100 Hz"));
        // The resonance at 45 Hz is outside the range now: the one band
        // goes for the dip.
        const EqFitResult& r = dlg.Result();
        QVERIFY(r.usedBands == 0 || r.eq.frequency[0] >= 60);
    }

    void withoutAMeasurementInTheRangeThereIsNothingToApply()
    {
        std::vector<float> measured(kMeasuredValueCount, -100.0f);
        CFitDlg dlg(measured, prompter);
        QVERIFY(!dlg.HasResult());
        QVERIFY(!Control<QPushButton>(&dlg, IDOK)->isEnabled());
        QCOMPARE(Control<QLabel>(&dlg, IDC_FIT_RESULT)->text(), QString("No fit: no measured response in the range"));
        QVERIFY(!ImageHas(Control<CGraph>(&dlg, IDC_FIT_GRAPH)->grab().toImage(), CGraph::PredictedColour()));
    }

    void aTargetFileIsReadAndUsed()
    {
        CFitDlg dlg(MeasuredRoom(), prompter);
        QVERIFY(!Control<QRadioButton>(&dlg, IDC_FIT_TARGET_FILE)->isEnabled());
        const double flatAfter = dlg.Result().rmsAfter;
        prompter.QueueFile(WriteFile("house.txt", "* a house curve\nFreq SPL\n15 6\n40 3\n80 0\n200 -2\n"));
        Control<QPushButton>(&dlg, IDC_FIT_TARGET_BROWSE)->click();
        QCOMPARE(prompter.FileRequests().size(), size_t(1));
        QVERIFY(!prompter.FileRequests()[0].save);
        QVERIFY(Control<QRadioButton>(&dlg, IDC_FIT_TARGET_FILE)->isChecked());
        QCOMPARE(Control<QLabel>(&dlg, IDC_FIT_TARGET_NAME)->text(), QString("house.txt"));
        QCOMPARE(dlg.Options().target.points.size(), size_t(4));
        QVERIFY(dlg.HasResult());
        QVERIFY(dlg.Result().rmsBefore > flatAfter);
        QVERIFY(prompter.Messages().empty());
        // Back to flat, and the file's curve stays at hand.
        Control<QRadioButton>(&dlg, IDC_FIT_TARGET_FLAT)->setChecked(true);
        QVERIFY(dlg.Options().target.points.empty());
        QCOMPARE(dlg.Result().rmsAfter, flatAfter);
    }

    // As PowerShell 5.1's ">" writes text: UTF-16 with its byte order mark.
    void aTargetFileInUtf16IsReadAsText()
    {
        CFitDlg dlg(MeasuredRoom(), prompter);
        const QString text = QStringLiteral("* a house curve\r\n15 6\r\n40 3\r\n80 0\r\n200 -2\r\n");
        for (const QStringConverter::Encoding encoding : {QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
            const QByteArray bytes = QStringEncoder(encoding, QStringEncoder::Flag::WriteBom)(text);
            prompter.QueueFile(WriteFile("house-utf16.txt", bytes));
            Control<QPushButton>(&dlg, IDC_FIT_TARGET_BROWSE)->click();
            QVERIFY2(prompter.Messages().empty(), qPrintable(prompter.MessageTexts().join('\n')));
            QVERIFY(Control<QRadioButton>(&dlg, IDC_FIT_TARGET_FILE)->isChecked());
            QCOMPARE(dlg.Options().target.points.size(), size_t(4));
            Control<QRadioButton>(&dlg, IDC_FIT_TARGET_FLAT)->setChecked(true);
        }
    }

    void aBadTargetFileIsRefusedAndChangesNothing()
    {
        CFitDlg dlg(MeasuredRoom(), prompter);
        prompter.QueueFile(WriteFile("good.txt", "20 0\n100 4\n"));
        Control<QPushButton>(&dlg, IDC_FIT_TARGET_BROWSE)->click();
        const EqSet before = dlg.Result().eq;
        const struct {
            QString path;
            QString message;
        } cases[] = {
            {WriteFile("bad.txt", "20 1\n30\n"),
             "Can't use bad.txt as a target: line 2: expected a frequency and a level"},
            {WriteFile("empty.txt", ""), "Can't use empty.txt as a target: no frequency/level lines"},
            {dir.filePath("missing.txt"), "Can't use missing.txt as a target: the file cannot be opened"},
        };
        for (const auto& c : cases) {
            prompter.Clear();
            prompter.QueueFile(c.path);
            Control<QPushButton>(&dlg, IDC_FIT_TARGET_BROWSE)->click();
            QCOMPARE(prompter.MessageTexts(), QStringList({c.message}));
            QCOMPARE(Control<QLabel>(&dlg, IDC_FIT_TARGET_NAME)->text(), QString("good.txt"));
            QCOMPARE(dlg.Options().target.points.size(), size_t(2));
            QCOMPARE(dlg.Result().eq, before);
        }
        // Cancelling the file dialog does nothing at all.
        prompter.Clear();
        Control<QPushButton>(&dlg, IDC_FIT_TARGET_BROWSE)->click();
        QVERIFY(prompter.Messages().empty());
        QCOMPARE(dlg.Options().target.points.size(), size_t(2));
    }

    // For a screen reader: every field named, tied to its row's label where
    // the row has one, the result a status that follows each fit, the
    // preview a described chart; Tab goes down the form, then the graph and
    // the buttons.
    void everyFieldIsNamedAndTheResultIsAStatus()
    {
        const std::vector<float> measured = MeasuredRoom();
        CFitDlg dlg(measured, prompter);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        dlg.activateWindow();
        QTRY_VERIFY(dlg.isActiveWindow());
        const auto iface = [&](int id) { return QAccessible::queryAccessibleInterface(Control<QWidget>(&dlg, id)); };
        const auto labels = [&](int id) {
            QStringList texts;
            for (const auto& [label, relation] : iface(id)->relations(QAccessible::Label))
                texts << label->text(QAccessible::Name);
            return texts;
        };
        const struct {
            int id;
            QAccessible::Role role;
            const char* name;
            const char* label;  // nullptr: none
        } fields[] = {
            {IDC_FIT_TARGET_FLAT, QAccessible::RadioButton, "Flat target", "Target:"},
            {IDC_FIT_TARGET_FILE, QAccessible::RadioButton, "Target curve from file", nullptr},
            {IDC_FIT_TARGET_BROWSE, QAccessible::Button, "Browse for a target curve", nullptr},
            {IDC_FIT_LOW, QAccessible::SpinBox, "Range from", "Range:"},
            {IDC_FIT_HIGH, QAccessible::SpinBox, "Range to", nullptr},
            {IDC_FIT_BANDS, QAccessible::SpinBox, "Bands", "Bands:"},
            {IDC_FIT_MAX_BOOST, QAccessible::SpinBox, "Maximum boost", "Maximum boost:"},
            {IDC_FIT_CUT_ONLY, QAccessible::CheckBox, "Cut only", nullptr},
            {IDC_FIT_GRAPH, QAccessible::Chart, "Measured and Predicted Response", nullptr},
            {IDOK, QAccessible::Button, "Apply", nullptr},
        };
        for (const auto& f : fields) {
            QCOMPARE(iface(f.id)->role(), f.role);
            QCOMPARE(iface(f.id)->text(QAccessible::Name), QString(f.name));
            QCOMPARE(labels(f.id), f.label ? QStringList{f.label} : QStringList());
        }
        QVERIFY2(iface(IDC_FIT_GRAPH)->text(QAccessible::Description).startsWith("Measured response from 15 to 200 Hz"),
                 qPrintable(iface(IDC_FIT_GRAPH)->text(QAccessible::Description)));

        QAccessibleInterface* result = iface(IDC_FIT_RESULT);
        QCOMPARE(result->role(), QAccessible::StatusBar);
        QCOMPARE(result->text(QAccessible::Description), QString("Fit result"));
        QCOMPARE(result->text(QAccessible::Name), Control<QLabel>(&dlg, IDC_FIT_RESULT)->text());
        QVERIFY(result->text(QAccessible::Name).startsWith("Deviation from the target, 20-120 Hz"));
        Control<QSpinBox>(&dlg, IDC_FIT_HIGH)->setValue(100);
        QVERIFY(result->text(QAccessible::Name).startsWith("Deviation from the target, 20-100 Hz"));
        QCOMPARE(result->textInterface()->text(0, -1), result->text(QAccessible::Name));

        // The walk by Tab, from the first field.
        Control<QWidget>(&dlg, IDC_FIT_TARGET_FLAT)->setFocus();
        QTRY_VERIFY(Control<QWidget>(&dlg, IDC_FIT_TARGET_FLAT)->hasFocus());
        QList<int> walk;
        for (int i = 0; i < 12; ++i) {
            walk << ControlId(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        // The choice without a file is not offered; a spin box's own field
        // stands for the box.
        const QList<int> expected = {
            IDC_FIT_TARGET_FLAT, IDC_FIT_TARGET_BROWSE, IDC_FIT_LOW,   IDC_FIT_HIGH, IDC_FIT_BANDS,
            IDC_FIT_MAX_BOOST,   IDC_FIT_CUT_ONLY,      IDC_FIT_GRAPH, IDOK,         IDCANCEL,
            IDC_FIT_TARGET_FLAT, IDC_FIT_TARGET_BROWSE};
        QCOMPARE(walk, expected);
    }
};

QTEST_MAIN(TestFitDlg)
#include "fit_dlg_test.moc"
