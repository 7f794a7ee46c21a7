// The "Fit to Target" dialog on its own: its inputs, the figures it shows,
// its preview, and target files good and bad.
#include "app/fit_dlg.h"
#include "model/preset_file.h"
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
#include <QListWidget>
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
    // Every value starts at -100. Only the shown span is overwritten below, so the points outside
    // it stay at the level these tests use for "no measurement".
    std::vector<float> measured(kMeasuredValueCount, -100.0f);
    const auto table = MeasuredFrequencyTable();
    // A peaking curve in dB: `a` is 10^(g/40), `x` is f/f0. At f = f0, d is 0 and the result is
    // 40·log10(a) = g, so the curve is +8 dB at 45 Hz. Far from f0, d dominates and the result
    // tends to 0 dB.
    auto mode = [](double f, double f0, double g, double q) {
        const double a = std::pow(10.0, g / 40.0), x = f / f0, d = (1 - x * x) * (1 - x * x);
        return 10.0 * std::log10((d + std::pow(x * a / q, 2)) / (d + std::pow(x / (a * q), 2)));
    };
    // The frequency table is read from its start, while each value lands kMeasuredFirstShown
    // places into the measured vector.
    for (int j = 0; j < kMeasuredShownCount; ++j)
        measured[kMeasuredFirstShown + j] =
            static_cast<float>(-14.0 + mode(table[j], 45, 8, 5) + mode(table[j], 90, -4, 3));
    return measured;
}

// The same room at another seat: the resonance weaker and higher, a deeper
// dip, and the level 3 dB lower.
std::vector<float> OtherSeat()
{
    std::vector<float> measured(kMeasuredValueCount, -100.0f);
    const auto table = MeasuredFrequencyTable();
    auto mode = [](double f, double f0, double g, double q) {
        const double a = std::pow(10.0, g / 40.0), x = f / f0, d = (1 - x * x) * (1 - x * x);
        return 10.0 * std::log10((d + std::pow(x * a / q, 2)) / (d + std::pow(x / (a * q), 2)));
    };
    // As in MeasuredRoom: +5 dB at 48 Hz and -8 dB at 90 Hz on a -17 dB level, with the rest left
    // at -100.
    for (int j = 0; j < kMeasuredShownCount; ++j)
        measured[kMeasuredFirstShown + j] =
            static_cast<float>(-17.0 + mode(table[j], 48, 5, 4) + mode(table[j], 90, -8, 4));
    return measured;
}

// Scans every pixel for an exact colour match and stops at the first one. A curve therefore counts
// as drawn only if at least one pixel has precisely that colour.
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
    // The dialogs ask this for files and report to it. QueueFile sets the path the next file
    // request returns, and FileRequests and Messages record what the dialog asked and said. With
    // nothing queued, a request comes back as if it were cancelled.
    ScriptedPrompter prompter;
    // Files written by the tests go here. The directory is removed along with the test object.
    QTemporaryDir dir;

    // qFatal ends the whole run when a control is missing, rather than handing a null pointer to
    // the test that follows.
    template <typename T> static T* Control(QWidget* dlg, int id)
    {
        T* w = FindControl<T>(dlg, id);
        if (!w) qFatal("no control %d", id);
        return w;
    }
    // Writes the bytes exactly as given, with no text conversion, so tests can supply UTF-16 or
    // CRLF content. A short write is fatal. The full path is returned so it can be queued on the
    // prompter.
    QString WriteFile(const char* name, const QByteArray& text)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) qFatal("cannot write %s", name);
        return path;
    }

private slots:
    // One style for every test, so the grabbed images and the focus order come from the same style
    // on each platform.
    void initTestCase() { QApplication::setStyle(QStyleFactory::create("Fusion")); }
    // Runs before each test, so queued files and recorded messages never carry over from one test
    // into the next.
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

        // The dialog has fitted already at construction, with no user action. Its EQ must equal
        // what FitEqToTarget gives for the same measurement and options.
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
        // The default fit must bring the deviation below 40% of its starting value.
        QVERIFY(r.rmsAfter < 0.4 * r.rmsBefore);
        QVERIFY(Control<QPushButton>(&dlg, IDOK)->isEnabled());
        QCOMPARE(Control<QPushButton>(&dlg, IDOK)->text(), QString("Apply"));

        // The preview draws the predicted response.
        auto* graph = Control<CGraph>(&dlg, IDC_FIT_GRAPH);
        QVERIFY(graph->ShowsPredicted());
        // grab() draws the widget into an image even though the dialog is never shown, which lets
        // the pixel check run without a window.
        QVERIFY(ImageHas(graph->grab().toImage(), CGraph::PredictedColour()));
    }

    // Each control change is checked right after it happens, showing that the dialog refits on
    // every change instead of waiting for OK.
    void everyInputRefits()
    {
        CFitDlg dlg(MeasuredRoom(), prompter);
        Control<QCheckBox>(&dlg, IDC_FIT_CUT_ONLY)->setChecked(true);
        QVERIFY(dlg.Options().cutOnly);
        // In cut-only mode no band may have a positive level.
        for (int b = 0; b < kBandCount; ++b) QVERIFY(dlg.Result().eq.level[b] <= 0);
        Control<QSpinBox>(&dlg, IDC_FIT_BANDS)->setValue(1);
        QCOMPARE(dlg.Result().usedBands, 1);
        Control<QDoubleSpinBox>(&dlg, IDC_FIT_MAX_BOOST)->setValue(1.5);
        QCOMPARE(dlg.Options().maxBoostDb, 1.5);
        // The low bound is set before the high one, so the range stays valid at every step (60 to
        // 120, then 60 to 100).
        Control<QSpinBox>(&dlg, IDC_FIT_LOW)->setValue(60);
        Control<QSpinBox>(&dlg, IDC_FIT_HIGH)->setValue(100);
        QCOMPARE(dlg.Options().lowHz, 60.0);
        QVERIFY(Control<QLabel>(&dlg, IDC_FIT_RESULT)->text().contains("60-100 Hz"));
        // The resonance at 45 Hz is outside the range now: the one band
        // goes for the dip.
        const EqFitResult& r = dlg.Result();
        // A fit that uses no band is also accepted, since the single band may find nothing worth
        // correcting between 60 and 100 Hz.
        QVERIFY(r.usedBands == 0 || r.eq.frequency[0] >= 60);
    }

    void withoutAMeasurementInTheRangeThereIsNothingToApply()
    {
        // Every point sits at -100, so there is no measurement anywhere in the range: there is no
        // result, Apply is disabled and no predicted curve is drawn.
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
        // Until a file has been read, the file target can't be chosen.
        QVERIFY(!Control<QRadioButton>(&dlg, IDC_FIT_TARGET_FILE)->isEnabled());
        const double flatAfter = dlg.Result().rmsAfter;
        // The "*" comment line and the "Freq SPL" header are skipped, which leaves the four
        // frequency/level pairs.
        prompter.QueueFile(WriteFile("house.txt", "* a house curve\nFreq SPL\n15 6\n40 3\n80 0\n200 -2\n"));
        Control<QPushButton>(&dlg, IDC_FIT_TARGET_BROWSE)->click();
        QCOMPARE(prompter.FileRequests().size(), size_t(1));
        // The request is an open request, not a save request.
        QVERIFY(!prompter.FileRequests()[0].save);
        QVERIFY(Control<QRadioButton>(&dlg, IDC_FIT_TARGET_FILE)->isChecked());
        QCOMPARE(Control<QLabel>(&dlg, IDC_FIT_TARGET_NAME)->text(), QString("house.txt"));
        QCOMPARE(dlg.Options().target.points.size(), size_t(4));
        QVERIFY(dlg.HasResult());
        // Measured against the house curve, the room starts further off than the flat fit ended
        // up.
        QVERIFY(dlg.Result().rmsBefore > flatAfter);
        QVERIFY(prompter.Messages().empty());
        // Back to flat, and the file's curve stays at hand.
        Control<QRadioButton>(&dlg, IDC_FIT_TARGET_FLAT)->setChecked(true);
        QVERIFY(dlg.Options().target.points.empty());
        // Going back to flat reproduces the earlier flat result exactly, so the same inputs give
        // the same fit.
        QCOMPARE(dlg.Result().rmsAfter, flatAfter);
    }

    // As PowerShell 5.1's ">" writes text: UTF-16 with its byte order mark.
    void aTargetFileInUtf16IsReadAsText()
    {
        CFitDlg dlg(MeasuredRoom(), prompter);
        const QString text = QStringLiteral("* a house curve\r\n15 6\r\n40 3\r\n80 0\r\n200 -2\r\n");
        // Both byte orders are tried, each with a byte order mark and CRLF line endings. On
        // failure the prompter's messages are printed.
        for (const QStringConverter::Encoding encoding : {QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
            const QByteArray bytes = QStringEncoder(encoding, QStringEncoder::Flag::WriteBom)(text);
            prompter.QueueFile(WriteFile("house-utf16.txt", bytes));
            Control<QPushButton>(&dlg, IDC_FIT_TARGET_BROWSE)->click();
            QVERIFY2(prompter.Messages().empty(), qPrintable(prompter.MessageTexts().join('\n')));
            QVERIFY(Control<QRadioButton>(&dlg, IDC_FIT_TARGET_FILE)->isChecked());
            QCOMPARE(dlg.Options().target.points.size(), size_t(4));
            // Each pass switches back to flat, so the next pass checks again that loading the file
            // selects the file target.
            Control<QRadioButton>(&dlg, IDC_FIT_TARGET_FLAT)->setChecked(true);
        }
    }

    void aBadTargetFileIsRefusedAndChangesNothing()
    {
        CFitDlg dlg(MeasuredRoom(), prompter);
        // A good file is loaded first, so that each bad file can be shown to leave the good file's
        // name, points and EQ untouched.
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
        // The messages are cleared on each pass, so each case must produce exactly one message
        // with the given text.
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
        // Nothing is queued here, so the file request comes back empty.
        Control<QPushButton>(&dlg, IDC_FIT_TARGET_BROWSE)->click();
        QVERIFY(prompter.Messages().empty());
        QCOMPARE(dlg.Options().target.points.size(), size_t(2));
    }

    void seatsFromFilesAreFittedTogetherEachWithItsWeight()
    {
        const std::vector<float> first = MeasuredRoom();
        CFitDlg dlg(first, prompter);
        auto* list = Control<QListWidget>(&dlg, IDC_FIT_SEATS);
        auto* remove = Control<QPushButton>(&dlg, IDC_FIT_SEAT_REMOVE);
        auto* weight = Control<QDoubleSpinBox>(&dlg, IDC_FIT_SEAT_WEIGHT);
        // The list starts with one row for the dialog's own measurement.
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), QString("This measurement, weight 1.0"));
        QVERIFY(!remove->isEnabled());  // the window's own measurement stays

        // A preset file (vizo measure --seats makes them) and frequency/level
        // lines (vizo response export, another program's export).
        const std::vector<float> second = OtherSeat();
        PresetResponse response{};
        // The second seat's values are copied into a preset response, which FormatPresetFile then
        // writes out as a .qsp file.
        std::copy(second.begin(), second.end(), response.begin());
        prompter.QueueFile(
            WriteFile("room-2.qsp", QByteArray::fromStdString(FormatPresetFile(DeviceSettings{}, response))));
        Control<QPushButton>(&dlg, IDC_FIT_SEAT_ADD)->click();
        // The exported levels sit near 80 dB, far from the -14 dB room; a seat file in this form
        // is accepted just the same.
        prompter.QueueFile(WriteFile("room-3.frd", "* exported\n20 80\n40 84\n45 90\n60 82\n90 76\n120 81\n200 80\n"));
        Control<QPushButton>(&dlg, IDC_FIT_SEAT_ADD)->click();
        QVERIFY(prompter.Messages().empty());
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->item(1)->text(), QString("room-2.qsp, weight 1.0"));
        QCOMPARE(list->item(2)->text(), QString("room-3.frd, weight 1.0"));
        // The row added last becomes the current row, which also enables Remove.
        QCOMPARE(list->currentRow(), 2);  // the seat just added
        QVERIFY(remove->isEnabled());
        QCOMPARE(dlg.AddedSeats().size(), size_t(2));
        // As the file holds it: to six decimals.
        QCOMPARE(dlg.AddedSeats()[0].measured.size(), second.size());
        for (std::size_t i = 0; i < second.size(); ++i)
            QVERIFY(std::abs(dlg.AddedSeats()[0].measured[i] - second[i]) < 1e-5f);

        // A weight for seat 2, and the fit is the core's for the three seats.
        list->setCurrentRow(1);
        QCOMPARE(weight->value(), 1.0);
        weight->setValue(2.0);
        QCOMPARE(list->item(1)->text(), QString("room-2.qsp, weight 2.0"));
        QCOMPARE(dlg.AddedSeats()[0].weight, 2.0);
        // The seats are given in list order with their weights: the dialog's own measurement at
        // 1.0, room-2 at 2.0 and room-3 at 1.0. The dialog's EQ must match the core's fit of
        // exactly these seats.
        const std::vector<EqFitSeat> seats{
            {first, 1.0}, {dlg.AddedSeats()[0].measured, 2.0}, {dlg.AddedSeats()[1].measured, 1.0}};
        EqFitResult expected;
        std::string error;
        QVERIFY(FitEqToSeats(seats, dlg.Options(), expected, error));
        QCOMPARE(dlg.Result().eq, expected.eq);
        QCOMPARE(dlg.Result().seats.size(), size_t(3));
        // Every seat's figures, after their mean.
        const QStringList lines = Control<QLabel>(&dlg, IDC_FIT_RESULT)->text().split('\n');
        // One summary line over the mean, then one line per seat, makes four lines for three
        // seats.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], QString("Deviation from the target, 20-120 Hz, mean of 3 seats: %1 dB before, %2 dB after, "
                                   "with %3 bands")
                               .arg(expected.rmsBefore, 0, 'f', 2)
                               .arg(expected.rmsAfter, 0, 'f', 2)
                               .arg(expected.usedBands));
        const char* names[] = {"This measurement", "room-2.qsp", "room-3.frd"};
        for (int i = 0; i < 3; ++i)
            QCOMPARE(lines[i + 1], QString("Seat %1, %2: %3 dB before, %4 dB after")
                                       .arg(i + 1)
                                       .arg(names[i])
                                       .arg(expected.seats[std::size_t(i)].rmsBefore, 0, 'f', 2)
                                       .arg(expected.seats[std::size_t(i)].rmsAfter, 0, 'f', 2));
        // The first seat's weight is its own.
        list->setCurrentRow(0);
        QCOMPARE(weight->value(), 1.0);
        // The weight box edits only the current row. Changing it on row 0 sets FirstWeight and
        // leaves seat 2 at 2.0.
        weight->setValue(0.5);
        QCOMPARE(dlg.FirstWeight(), 0.5);
        QCOMPARE(dlg.AddedSeats()[0].weight, 2.0);

        // Each seat drawn in its own colour, measured and predicted, with
        // the legend; the seats named for a screen reader.
        const QImage image = Control<CGraph>(&dlg, IDC_FIT_GRAPH)->grab().toImage();
        // The graph is grabbed once, and each seat's colour and the predicted colour must appear
        // in it.
        QVERIFY(ImageHas(image, SeriesColour(0)));
        QVERIFY(ImageHas(image, SeriesColour(1)));
        QVERIFY(ImageHas(image, CGraph::PredictedColour()));
        const QString description = Control<QWidget>(&dlg, IDC_FIT_GRAPH)->accessibleDescription();
        // The description must name each added seat by number and file name.
        QVERIFY2(description.contains("Seat 2, room-2.qsp: highest ") && description.contains("Seat 3, room-3.frd: "),
                 qPrintable(description));

        // Removing seat 2 leaves seat 3, and the fit for the two.
        list->setCurrentRow(1);
        // Removing a seat also refits: two seats remain in the result, and room-2 vanishes from
        // the description and the graph.
        remove->click();
        QCOMPARE(list->count(), 2);
        QCOMPARE(dlg.AddedSeats().size(), size_t(1));
        QCOMPARE(dlg.AddedSeats()[0].name, QString("room-3.frd"));
        QCOMPARE(dlg.Result().seats.size(), size_t(2));
        QVERIFY(!Control<QWidget>(&dlg, IDC_FIT_GRAPH)->accessibleDescription().contains("room-2.qsp"));
        QVERIFY(!ImageHas(Control<CGraph>(&dlg, IDC_FIT_GRAPH)->grab().toImage(), SeriesColour(1)));
    }

    void aSeatStartsTheListAndABadSeatFileAddsNothing()
    {
        std::vector<FitSeat> seats{{"kept.qsp", OtherSeat(), 3.0}};
        // The dialog is built with a seat carried over and a first weight of 2.0. Both show in the
        // list, and the fit covers the two seats from the start.
        CFitDlg dlg(MeasuredRoom(), prompter, nullptr, seats, 2.0);
        auto* list = Control<QListWidget>(&dlg, IDC_FIT_SEATS);
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(0)->text(), QString("This measurement, weight 2.0"));
        QCOMPARE(list->item(1)->text(), QString("kept.qsp, weight 3.0"));
        QCOMPARE(dlg.Result().seats.size(), size_t(2));
        const EqSet before = dlg.Result().eq;
        // A response with every point at -100 holds no measurement, so a preset file built from it
        // is refused as a seat.
        PresetResponse unmeasured{};
        unmeasured.fill(-100.0f);
        // The whole message, or its start and the system's reason after it.
        const struct {
            QString path;
            QString message;
            bool whole;
        } cases[] = {
            {WriteFile("bad.txt", "20 1\n30\n"),
             "Can't use bad.txt as a seat: line 2: expected a frequency and a level", true},
            {WriteFile("none.qsp", QByteArray::fromStdString(FormatPresetFile(DeviceSettings{}, unmeasured))),
             "Can't use none.qsp as a seat: it holds no measurement", true},
            {WriteFile("short.qsp", "1\n2\n"),
             "Can't use short.qsp as a seat: the file ends after line 2; a preset file has 704 lines", true},
            {dir.filePath("missing.qsp"), "Can't use missing.qsp as a seat: ", false},
        };
        for (const auto& c : cases) {
            prompter.Clear();
            prompter.QueueFile(c.path);
            Control<QPushButton>(&dlg, IDC_FIT_SEAT_ADD)->click();
            QCOMPARE(prompter.MessageTexts().size(), 1);
            const QString text = prompter.MessageTexts()[0];
            // Whole messages must match exactly. The missing-file case must begin with the prefix
            // and be longer than it.
            QVERIFY2(c.whole ? text == c.message : text.startsWith(c.message) && text.size() > c.message.size(),
                     qPrintable(text));
            // After every refusal the list still has two rows and the EQ is unchanged.
            QCOMPARE(list->count(), 2);
            QCOMPARE(dlg.Result().eq, before);
        }
    }

    // For a screen reader: every field named, tied to its row's label where
    // the row has one, the result a status that follows each fit, the
    // preview a described chart; Tab goes down the form, then the graph and
    // the buttons.
    void everyFieldIsNamedAndTheResultIsAStatus()
    {
        const std::vector<float> measured = MeasuredRoom();
        CFitDlg dlg(measured, prompter);
        // The dialog is shown and made active because Tab and focus only move in an active window.
        // QTRY_VERIFY keeps polling until the window manager has done so.
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        dlg.activateWindow();
        QTRY_VERIFY(dlg.isActiveWindow());
        const auto iface = [&](int id) { return QAccessible::queryAccessibleInterface(Control<QWidget>(&dlg, id)); };
        // Gathers the names of all interfaces tied to a field as its label. An empty list means
        // the field has no label row.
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
            // Qt's interface of a list view reports no label relation; its
            // name says what the row label does.
            {IDC_FIT_SEATS, QAccessible::List, "Seats", nullptr},
            {IDC_FIT_SEAT_ADD, QAccessible::Button, "Add a seat from a file", nullptr},
            {IDC_FIT_SEAT_REMOVE, QAccessible::Button, "Remove the selected seat", nullptr},
            {IDC_FIT_SEAT_WEIGHT, QAccessible::SpinBox, "Weight of the selected seat", "Weight:"},
            {IDC_FIT_GRAPH, QAccessible::Chart, "Measured and Predicted Response", nullptr},
            {IDOK, QAccessible::Button, "Apply", nullptr},
        };
        for (const auto& f : fields) {
            QCOMPARE(iface(f.id)->role(), f.role);
            QCOMPARE(iface(f.id)->text(QAccessible::Name), QString(f.name));
            // A null label means the field must report no label relation at all.
            QVERIFY2(labels(f.id) == (f.label ? QStringList{f.label} : QStringList()),
                     qPrintable(QString("%1: %2").arg(f.name, labels(f.id).join(", "))));
        }
        QVERIFY2(iface(IDC_FIT_GRAPH)->text(QAccessible::Description).startsWith("Measured response from 15 to 200 Hz"),
                 qPrintable(iface(IDC_FIT_GRAPH)->text(QAccessible::Description)));

        QAccessibleInterface* result = iface(IDC_FIT_RESULT);
        QCOMPARE(result->role(), QAccessible::StatusBar);
        QCOMPARE(result->text(QAccessible::Description), QString("Fit result"));
        // The status's name follows the label's text. After the range is changed it reports the
        // new 20-100 Hz range.
        QCOMPARE(result->text(QAccessible::Name), Control<QLabel>(&dlg, IDC_FIT_RESULT)->text());
        QVERIFY(result->text(QAccessible::Name).startsWith("Deviation from the target, 20-120 Hz"));
        Control<QSpinBox>(&dlg, IDC_FIT_HIGH)->setValue(100);
        QVERIFY(result->text(QAccessible::Name).startsWith("Deviation from the target, 20-100 Hz"));
        // Reading the whole text through the text interface (0 to -1) gives the same string as the
        // name.
        QCOMPARE(result->textInterface()->text(0, -1), result->text(QAccessible::Name));

        // The walk by Tab, from the first field.
        Control<QWidget>(&dlg, IDC_FIT_TARGET_FLAT)->setFocus();
        QTRY_VERIFY(Control<QWidget>(&dlg, IDC_FIT_TARGET_FLAT)->hasFocus());
        QList<int> walk;
        // Fifteen presses cover the thirteen stops in the cycle and two more. The last two show
        // that Tab wraps back to the first field and carries on in the same order.
        for (int i = 0; i < 15; ++i) {
            walk << ControlId(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        // The choice without a file is not offered, nor removing the first
        // seat; a spin box's own field stands for the box.
        const QList<int> expected = {IDC_FIT_TARGET_FLAT,
                                     IDC_FIT_TARGET_BROWSE,
                                     IDC_FIT_LOW,
                                     IDC_FIT_HIGH,
                                     IDC_FIT_BANDS,
                                     IDC_FIT_MAX_BOOST,
                                     IDC_FIT_CUT_ONLY,
                                     IDC_FIT_SEATS,
                                     IDC_FIT_SEAT_ADD,
                                     IDC_FIT_SEAT_WEIGHT,
                                     IDC_FIT_GRAPH,
                                     IDOK,
                                     IDCANCEL,
                                     IDC_FIT_TARGET_FLAT,
                                     IDC_FIT_TARGET_BROWSE};
        QCOMPARE(walk, expected);
    }
};

QTEST_MAIN(TestFitDlg)
#include "fit_dlg_test.moc"
