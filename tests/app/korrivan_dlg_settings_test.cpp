// The main window's settings controls: what each edit, spin, list and
// button stores in the record, which columns follow the Setup column, and
// when the volume and the column reach the virtual subwoofer.
#include "support/window_on_unit.h"
#include "support/settings_rows.h"

#include "platform/up_down.h"
#include "resources/resource_ids.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QRadioButton>
#include <QSlider>

#include <array>

using Columns = std::array<int, kColumnCount>;
Q_DECLARE_METATYPE(Columns)

namespace {

// The controls a Manual run opens for editing; without a unit the window
// keeps them disabled.
void EnableSettings(Window& w)
{
    for (int id :
         {IDC_LOWPASS_FREQ, IDC_LOWPASS_FREQ_SPIN, IDC_LOWPASS_SLOPE, IDC_SUBSONIC_FREQ, IDC_SUBSONIC_FREQ_SPIN,
          IDC_SUBSONIC_SLOPE, IDC_PHASE, IDC_PHASE_SPIN, IDC_INVERT, IDC_CONTOUR_FREQ, IDC_CONTOUR_FREQ_SPIN,
          IDC_CONTOUR_LEVEL, IDC_CONTOUR_LEVEL_SPIN, IDC_THEATER_MUSIC, IDC_THEATER_MUSIC_SPIN})
        w.control(id)->setEnabled(true);
}

void ChooseColumn(Window& w, int column)
{
    auto* preset = w.control<QComboBox>(IDC_PRESET);
    preset->setCurrentIndex(column);
    emit preset->activated(column);
    QCOMPARE(w.dlg->CurrentColumn(), column);
}

// Replaces the edit's text by typing, as a user does.
void Type(Window& w, int id, const QString& text)
{
    auto* edit = w.control<QLineEdit>(id);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QCOMPARE(edit->text(), text);
}

// Replaces the edit's text in one change, as pasting does (typing a
// negative number would show the message for the lone "-" first).
void Paste(Window& w, int id, const QString& text)
{
    auto* edit = w.control<QLineEdit>(id);
    edit->setFocus();
    edit->selectAll();
    edit->insert(text);
    QCOMPARE(edit->text(), text);
}

// An arrow key in an edit; a held key repeats as presses marked as repeats.
void Key(QWidget* edit, QEvent::Type type, Qt::Key key, bool repeat)
{
    QKeyEvent event(type, key, Qt::NoModifier, QString(), repeat);
    QApplication::sendEvent(edit, &event);
}

using Field = SettingsRow;

Columns Values(const DeviceSettings& s, Field f)
{
    Columns v{};
    for (int c = 0; c < kColumnCount; ++c) v[c] = RowValue(s, f, c);
    return v;
}

Columns AllBut(int value, int column, int other)
{
    Columns v;
    v.fill(value);
    v[column] = other;
    return v;
}
Columns All(int value) { return AllBut(value, 0, value); }

}  // namespace

class TestKorrivanDlgSettings : public QObject {
    Q_OBJECT
private slots:
    void typedValues_data();
    void typedValues();
    void typingBeyondAWordKeepsTheTextUntilItEnds_data();
    void typingBeyondAWordKeepsTheTextUntilItEnds();
    void textThatIsNotANumberKeepsTheMembers();
    void negativeLevelTypedFromTheLeft();
    void lowPassSpinAtTheTopShowsDashes();
    void spinsCopyToThePresetsAtTheEndOfTheClick_data();
    void spinsCopyToThePresetsAtTheEndOfTheClick();
    void invert_data();
    void invert();
    void slopeLists_data();
    void slopeLists();
    void setupVolumeGesture_data();
    void setupVolumeGesture();
    void volumeSpunElsewhereDoesNotCountForSetup();
    void contourLevel_data();
    void contourLevel();
    void hiddenSliderStoresTheVolume();
    void eqGroupBoxHoldsItsControls();
    void disconnectedSendsNothing();
    void volumeAndColumnReachTheUnit();
    void aTypedVolumeGoesOnEnterAndOnlyOnce();
    void volumeAndColumnChosenDuringAWaitComeAfterIt();
    void setupEditDuringAManualRunReachesEveryColumn();
};

void TestKorrivanDlgSettings::typedValues_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("edit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("field");
    QTest::addColumn<Columns>("stored");
    QTest::addColumn<int>("spin");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("shown");  // the edit's text once the typing ended
    auto row = [](const char* name, int column, int edit, const char* text, Field field, Columns stored, int spin,
                  int position, const char* shown = nullptr) {
        QTest::newRow(name) << column << edit << QString(text) << int(field) << stored << spin << position
                            << QString(shown ? shown : text);
    };
    // The Setup column leads the presets for the crossover, subsonic and phase.
    row("low-pass 100 in Setup", 0, IDC_LOWPASS_FREQ, "100", Field::LowPass, All(100), IDC_LOWPASS_FREQ_SPIN, 100);
    row("low-pass 100 in 2 - Rock", 2, IDC_LOWPASS_FREQ, "100", Field::LowPass, AllBut(80, 2, 100),
        IDC_LOWPASS_FREQ_SPIN, 100);
    row("low-pass -- is off", 0, IDC_LOWPASS_FREQ, "--", Field::LowPass, All(200), IDC_LOWPASS_FREQ_SPIN, 200);
    row("low-pass 120 with letters", 3, IDC_LOWPASS_FREQ, "120Hz", Field::LowPass, AllBut(80, 3, 120),
        IDC_LOWPASS_FREQ_SPIN, 120);
    row("low-pass without a number", 0, IDC_LOWPASS_FREQ, "x", Field::LowPass, All(0), IDC_LOWPASS_FREQ_SPIN, 40);
    row("subsonic in Setup", 0, IDC_SUBSONIC_FREQ, "25", Field::Subsonic, All(25), IDC_SUBSONIC_FREQ_SPIN, 25);
    row("subsonic in 5 - Games", 5, IDC_SUBSONIC_FREQ, "25", Field::Subsonic, AllBut(15, 5, 25), IDC_SUBSONIC_FREQ_SPIN,
        25);
    row("phase 45 in Setup", 0, IDC_PHASE, "45", Field::Phase, All(45), IDC_PHASE_SPIN, 3);
    row("phase 50 in 1 - Theater", 1, IDC_PHASE, "50", Field::Phase, AllBut(0, 1, 50), IDC_PHASE_SPIN, 3);
    // Volume, contour and theater/music never reach another column.
    row("volume in Setup", 0, IDC_VOLUME, "55", Field::Volume, AllBut(30, 0, 55), IDC_VOLUME_SPIN, 55);
    row("contour frequency", 4, IDC_CONTOUR_FREQ, "60", Field::ContourFrequency, AllBut(35, 4, 60),
        IDC_CONTOUR_FREQ_SPIN, 60);
    row("theater/music", 2, IDC_THEATER_MUSIC, "7", Field::TheaterMusic, AllBut(3, 2, 7), IDC_THEATER_MUSIC_SPIN, 7);
    // Out of range: stored as typed (low 16 bits), the spin at its nearer end.
    row("volume 150", 0, IDC_VOLUME, "150", Field::Volume, AllBut(30, 0, 150), IDC_VOLUME_SPIN, 99);
    // -5 is stored as the word 65531, which as a spin position is -5 again;
    // the edit shows what the word holds.
    row("volume -5", 3, IDC_VOLUME, "-5", Field::Volume, AllBut(30, 3, 65531), IDC_VOLUME_SPIN, 0, "65531");
    row("subsonic 50", 0, IDC_SUBSONIC_FREQ, "50", Field::Subsonic, All(50), IDC_SUBSONIC_FREQ_SPIN, 35);
    row("phase 200", 0, IDC_PHASE, "200", Field::Phase, All(200), IDC_PHASE_SPIN, 12);
    row("theater/music 0", 1, IDC_THEATER_MUSIC, "0", Field::TheaterMusic, AllBut(3, 1, 0), IDC_THEATER_MUSIC_SPIN, 1);
    row("contour frequency 70000", 1, IDC_CONTOUR_FREQ, "70000", Field::ContourFrequency, AllBut(35, 1, 70000 - 65536),
        IDC_CONTOUR_FREQ_SPIN, 200, "4464");
    row("volume 70000", 2, IDC_VOLUME, "70000", Field::Volume, AllBut(30, 2, 4464), IDC_VOLUME_SPIN, 99, "4464");
    row("low-pass 65600 in Setup", 0, IDC_LOWPASS_FREQ, "65600", Field::LowPass, All(64), IDC_LOWPASS_FREQ_SPIN, 64,
        "64");
    row("phase 65551 in Setup", 0, IDC_PHASE, "65551", Field::Phase, All(15), IDC_PHASE_SPIN, 1, "15");
    // Tenths: 7000 dB is 70000 tenths, of which the word keeps 4464.
    row("contour level 7000", 3, IDC_CONTOUR_LEVEL, "7000", Field::ContourLevel, AllBut(0, 3, 4464),
        IDC_CONTOUR_LEVEL_SPIN, 95, "446.4");
}

void TestKorrivanDlgSettings::typedValues()
{
    QFETCH(int, column);
    QFETCH(int, edit);
    QFETCH(QString, text);
    QFETCH(int, field);
    QFETCH(Columns, stored);
    QFETCH(int, spin);
    QFETCH(int, position);
    QFETCH(QString, shown);
    Window w;
    EnableSettings(w);
    ChooseColumn(w, column);
    auto* line = w.control<QLineEdit>(edit);
    line->setFocus();
    line->selectAll();
    if (text.startsWith('-'))
        line->insert(text);
    else
        QTest::keyClicks(line, text);
    QCOMPARE(Values(w.dlg->Settings(), Field(field)), stored);
    QCOMPARE(w.control<UpDown>(spin)->GetPos(), position);
    // Typing leaves the text as typed and asks nothing; a number beyond the
    // word shows what the word holds once the typing ends.
    QCOMPARE(w.text(edit), text);
    QTest::keyClick(line, Qt::Key_Return);
    QCOMPARE(w.text(edit), shown);
    QCOMPARE(Values(w.dlg->Settings(), Field(field)), stored);
    QVERIFY(w.prompter.Messages().empty());
    if (shown != text) {
        // What the record holds: the same after another column.
        ChooseColumn(w, column == 1 ? 2 : 1);
        ChooseColumn(w, column);
        QCOMPARE(w.text(edit), shown);
    }
}

void TestKorrivanDlgSettings::typingBeyondAWordKeepsTheTextUntilItEnds_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("edit");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("field");
    QTest::addColumn<QList<int>>("words");  // the column's value after each key
    QTest::addColumn<bool>("copied");       // the presets follow at each key
    QTest::addColumn<bool>("enter");        // the typing ends with Enter, else with Tab
    QTest::addColumn<QString>("shown");     // the edit's text once the typing ended
    QTest::newRow("volume 70000 in 2 - Rock, Enter") << 2 << IDC_VOLUME << "70000" << int(Field::Volume)
                                                     << QList<int>{7, 70, 700, 7000, 4464} << false << true << "4464";
    QTest::newRow("contour level 7000 in 3 - Jazz, Tab")
        << 3 << IDC_CONTOUR_LEVEL << "7000" << int(Field::ContourLevel) << QList<int>{70, 700, 7000, 4464} << false
        << false << "446.4";
    QTest::newRow("phase 65551 in Setup, Tab")
        << 0 << IDC_PHASE << "65551" << int(Field::Phase) << QList<int>{6, 65, 655, 6555, 15} << true << false << "15";
    QTest::newRow("low-pass 65600 in Setup, Enter") << 0 << IDC_LOWPASS_FREQ << "65600" << int(Field::LowPass)
                                                    << QList<int>{6, 65, 656, 6560, 64} << true << true << "64";
}

void TestKorrivanDlgSettings::typingBeyondAWordKeepsTheTextUntilItEnds()
{
    QFETCH(int, column);
    QFETCH(int, edit);
    QFETCH(QString, keys);
    QFETCH(int, field);
    QFETCH(QList<int>, words);
    QFETCH(bool, copied);
    QFETCH(bool, enter);
    QFETCH(QString, shown);
    Window w;
    QTRY_VERIFY(w.dlg->isActiveWindow());
    EnableSettings(w);
    ChooseColumn(w, column);
    const Columns before = Values(w.dlg->Settings(), Field(field));
    const std::size_t steps = w.dlg->History().UndoCount();
    auto* line = w.control<QLineEdit>(edit);
    line->setFocus();
    QVERIFY(line->hasFocus());
    line->selectAll();
    for (int i = 0; i < keys.size(); ++i) {
        QTest::keyClick(line, keys[i].toLatin1());
        QCOMPARE(line->text(), keys.left(i + 1));
        Columns expected = copied ? All(words.value(i)) : before;
        expected[column] = words.value(i);
        QCOMPARE(Values(w.dlg->Settings(), Field(field)), expected);
    }
    const DeviceSettings typedIn = w.dlg->Settings();

    QTest::keyClick(line, enter ? Qt::Key_Return : Qt::Key_Tab);
    QCOMPARE(line->hasFocus(), enter);
    QCOMPARE(line->text(), shown);
    // Showing what was stored changes nothing, and what the edit shows is
    // what the column holds.
    QVERIFY(w.dlg->Settings() == typedIn);
    QCOMPARE(w.dlg->History().UndoCount(), steps + 1);
    QVERIFY(w.prompter.Messages().empty());
    ChooseColumn(w, column == 1 ? 2 : 1);
    ChooseColumn(w, column);
    QCOMPARE(w.text(edit), shown);
}

void TestKorrivanDlgSettings::textThatIsNotANumberKeepsTheMembers()
{
    Window w;
    EnableSettings(w);
    ChooseColumn(w, 1);
    Type(w, IDC_SUBSONIC_FREQ, "20");
    // An emptied edit is refused at once...
    w.control<QLineEdit>(IDC_SUBSONIC_FREQ)->selectAll();
    QTest::keyClick(w.control<QLineEdit>(IDC_SUBSONIC_FREQ), Qt::Key_Backspace);
    QCOMPARE(w.prompter.MessageTexts(), QStringList{"Please enter an integer."});
    QCOMPARE(w.dlg->Settings().subsonicFrequency[1], 20);
    // ...and so is every later reading: the volume comes after it in the
    // exchange, so its typed value does not get through either, while the
    // low-pass text before it does.
    Type(w, IDC_LOWPASS_FREQ, "90");
    Type(w, IDC_VOLUME, "44");
    const DeviceSettings s = w.dlg->Settings();
    QCOMPARE(s.lowPassFrequency[1], 90);
    QCOMPARE(s.volume[1], 30);
    QCOMPARE(s.subsonicFrequency[1], 20);
    QCOMPARE(w.prompter.MessageTexts().size(), 1 + 2 + 2);  // one per character typed
    for (const QString& m : w.prompter.MessageTexts()) QCOMPARE(m, QString("Please enter an integer."));
    // A level edit is a real number.
    w.prompter.Clear();
    Type(w, IDC_SUBSONIC_FREQ, "21");
    Type(w, IDC_CONTOUR_LEVEL, "x");
    QCOMPARE(w.prompter.MessageTexts(), QStringList{"Please enter a number."});
    QCOMPARE(w.dlg->Settings().contourLevel[1], 0);
    QCOMPARE(w.dlg->Settings().subsonicFrequency[1], 21);
}

void TestKorrivanDlgSettings::negativeLevelTypedFromTheLeft()
{
    Window w;
    EnableSettings(w);
    ChooseColumn(w, 3);
    // The sign and the point wait for the digits: no message, nothing stored.
    for (const char* typed : {"-", "-."}) {
        Type(w, IDC_CONTOUR_LEVEL, typed);
        QVERIFY(w.prompter.Messages().empty());
        QCOMPARE(w.dlg->Settings().contourLevel[3], 0);
    }
    Type(w, IDC_CONTOUR_LEVEL, "-.4");
    QCOMPARE(w.dlg->Settings().contourLevel[3], -4);
    Type(w, IDC_CONTOUR_LEVEL, "-1.4");
    QCOMPARE(w.dlg->Settings().contourLevel[3], -14);
    QCOMPARE(w.control<UpDown>(IDC_CONTOUR_LEVEL_SPIN)->GetPos(), 55);
    QVERIFY(w.prompter.Messages().empty());
    // The integer edits keep the message for a lone sign.
    Type(w, IDC_THEATER_MUSIC, "-");
    QCOMPARE(w.prompter.MessageTexts(), QStringList{"Please enter an integer."});
    QCOMPARE(w.dlg->Settings().theaterMusic[3], 3);
}

void TestKorrivanDlgSettings::lowPassSpinAtTheTopShowsDashes()
{
    Window w;
    EnableSettings(w);
    Type(w, IDC_LOWPASS_FREQ, "199");
    auto* edit = w.control<QLineEdit>(IDC_LOWPASS_FREQ);
    Key(edit, QEvent::KeyPress, Qt::Key_Up, false);
    QCOMPARE(edit->text(), QString("--"));
    QCOMPARE(w.dlg->Settings().lowPassFrequency[0], 200);
    Key(edit, QEvent::KeyRelease, Qt::Key_Up, false);
    QCOMPARE(Values(w.dlg->Settings(), Field::LowPass), All(200));
    // One step down from the top is a number again.
    Key(edit, QEvent::KeyPress, Qt::Key_Down, false);
    Key(edit, QEvent::KeyRelease, Qt::Key_Down, false);
    QCOMPARE(edit->text(), QString("199"));
    QCOMPARE(Values(w.dlg->Settings(), Field::LowPass), All(199));
}

void TestKorrivanDlgSettings::spinsCopyToThePresetsAtTheEndOfTheClick_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("edit");
    QTest::addColumn<int>("spinId");
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("field");
    QTest::addColumn<Columns>("during");
    QTest::addColumn<Columns>("after");
    QTest::addColumn<QString>("shown");
    QTest::newRow("phase 2 -> 3 in Setup")
        << 0 << IDC_PHASE << IDC_PHASE_SPIN << "30" << int(Field::Phase) << AllBut(30, 0, 45) << All(45) << "45";
    QTest::newRow("phase 2 -> 3 in 2 - Rock") << 2 << IDC_PHASE << IDC_PHASE_SPIN << "30" << int(Field::Phase)
                                              << AllBut(0, 2, 45) << AllBut(0, 2, 45) << "45";
    QTest::newRow("subsonic in Setup") << 0 << IDC_SUBSONIC_FREQ << IDC_SUBSONIC_FREQ_SPIN << "20"
                                       << int(Field::Subsonic) << AllBut(20, 0, 21) << All(21) << "21";
    QTest::newRow("low-pass in Setup") << 0 << IDC_LOWPASS_FREQ << IDC_LOWPASS_FREQ_SPIN << "90" << int(Field::LowPass)
                                       << AllBut(90, 0, 91) << All(91) << "91";
    // Contour frequency and theater/music never propagate.
    QTest::newRow("theater/music in 3 - Jazz") << 3 << IDC_THEATER_MUSIC << IDC_THEATER_MUSIC_SPIN << "3"
                                               << int(Field::TheaterMusic) << AllBut(3, 3, 4) << AllBut(3, 3, 4) << "4";
    QTest::newRow("contour frequency in 1 - Theater")
        << 1 << IDC_CONTOUR_FREQ << IDC_CONTOUR_FREQ_SPIN << "35" << int(Field::ContourFrequency) << AllBut(35, 1, 36)
        << AllBut(35, 1, 36) << "36";
}

void TestKorrivanDlgSettings::spinsCopyToThePresetsAtTheEndOfTheClick()
{
    QFETCH(int, column);
    QFETCH(int, edit);
    QFETCH(int, spinId);
    QFETCH(QString, start);
    QFETCH(int, field);
    QFETCH(Columns, during);
    QFETCH(Columns, after);
    QFETCH(QString, shown);
    Window w;
    EnableSettings(w);
    ChooseColumn(w, column);
    Type(w, edit, start);
    auto* spin = w.control<UpDown>(spinId);
    // The upper half of the up-down is its up arrow.
    QTest::mousePress(spin, Qt::LeftButton, {}, QPoint(spin->width() / 2, 2));
    QCOMPARE(Values(w.dlg->Settings(), Field(field)), during);
    QCOMPARE(w.text(edit), shown);
    QTest::mouseRelease(spin, Qt::LeftButton, {}, QPoint(spin->width() / 2, 2));
    QCOMPARE(Values(w.dlg->Settings(), Field(field)), after);
}

void TestKorrivanDlgSettings::invert_data()
{
    QTest::addColumn<QList<int>>("clicks");  // the column of each click
    QTest::addColumn<Columns>("polarity");
    QTest::addColumn<QString>("sign");  // shown for the last column clicked
    QTest::newRow("Setup") << QList<int>{0} << All(0) << "-";
    QTest::newRow("4 - Custom") << QList<int>{4} << AllBut(1, 4, 0) << "-";
    QTest::newRow("4 - Custom twice") << QList<int>{4, 4} << All(1) << "+";
    QTest::newRow("Setup twice") << QList<int>{0, 0} << All(1) << "+";
    // Setup sets every column, whatever a preset had.
    QTest::newRow("4 - Custom, then Setup") << QList<int>{4, 0} << All(0) << "-";
    QTest::newRow("Setup, then 2 - Rock") << QList<int>{0, 2} << AllBut(0, 2, 1) << "+";
}

void TestKorrivanDlgSettings::invert()
{
    QFETCH(QList<int>, clicks);
    QFETCH(Columns, polarity);
    QFETCH(QString, sign);
    Window w;
    EnableSettings(w);
    for (int column : clicks) {
        if (w.dlg->CurrentColumn() != column) ChooseColumn(w, column);
        w.click(IDC_INVERT);
    }
    QCOMPARE(Values(w.dlg->Settings(), Field::Polarity), polarity);
    QCOMPARE(w.text(IDC_POLARITY_SIGN), sign);
}

void TestKorrivanDlgSettings::slopeLists_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("combo");
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("field");
    QTest::addColumn<Columns>("stored");
    QTest::newRow("low-pass in Setup") << 0 << IDC_LOWPASS_SLOPE << 5 << int(Field::LowPassSlope) << All(6);
    QTest::newRow("low-pass in 2 - Rock") << 2 << IDC_LOWPASS_SLOPE << 0 << int(Field::LowPassSlope) << AllBut(3, 2, 1);
    QTest::newRow("subsonic in Setup") << 0 << IDC_SUBSONIC_SLOPE << 3 << int(Field::SubsonicSlope) << All(4);
    QTest::newRow("subsonic in 5 - Games")
        << 5 << IDC_SUBSONIC_SLOPE << 1 << int(Field::SubsonicSlope) << AllBut(3, 5, 2);
}

void TestKorrivanDlgSettings::slopeLists()
{
    QFETCH(int, column);
    QFETCH(int, combo);
    QFETCH(int, item);
    QFETCH(int, field);
    QFETCH(Columns, stored);
    Window w;
    EnableSettings(w);
    ChooseColumn(w, column);
    auto* box = w.control<QComboBox>(combo);
    box->setCurrentIndex(item);
    emit box->activated(item);
    QCOMPARE(Values(w.dlg->Settings(), Field(field)), stored);
}

void TestKorrivanDlgSettings::setupVolumeGesture_data()
{
    // Each step: +1 / -1 a key press (a held key repeats), 0 the key let go.
    QTest::addColumn<QList<int>>("steps");
    QTest::addColumn<int>("setup");
    QTest::addColumn<Columns>("presets");
    const QList<int> heldUpTen{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};
    QList<int> tenClicks;
    for (int i = 0; i < 10; ++i) tenClicks << 1 << 0;
    QList<int> upAndBack;
    for (int i = 0; i < 10; ++i) upAndBack << 1;
    for (int i = 0; i < 10; ++i) upAndBack << -1;
    upAndBack << 0;
    QTest::newRow("30 -> 40 held") << heldUpTen << 40 << Columns{40, 20, 60, 99, 10, 70};
    QTest::newRow("30 -> 40 in ten clicks") << tenClicks << 40 << Columns{40, 20, 60, 99, 10, 70};
    // Only the net change counts: up to 40 and back leaves 95 alone, where
    // shifting at each step would have clamped it at 99 and brought it down.
    QTest::newRow("30 -> 40 -> 30 held") << upAndBack << 30 << Columns{30, 10, 50, 95, 0, 60};
    QTest::newRow("30 -> 25 held") << QList<int>{-1, -1, -1, -1, -1, 0} << 25 << Columns{25, 5, 45, 90, 0, 55};
}

void TestKorrivanDlgSettings::setupVolumeGesture()
{
    QFETCH(QList<int>, steps);
    QFETCH(int, setup);
    QFETCH(Columns, presets);
    Window w;
    const Columns start{30, 10, 50, 95, 0, 60};
    w.dlg->Worker().settings.Update([&](DeviceSettings& s) {
        for (int c = 0; c < kColumnCount; ++c) s.volume[c] = std::uint16_t(start[c]);
    });
    w.dlg->ShowCurrentColumn();
    auto* edit = w.control<QLineEdit>(IDC_VOLUME);
    edit->setFocus();
    bool held = false;
    Columns gestureStart = start;
    for (int step : steps) {
        if (step == 0) {
            Key(edit, QEvent::KeyRelease, Qt::Key_Up, false);
            held = false;
            continue;
        }
        if (!held) gestureStart = Values(w.dlg->Settings(), Field::Volume);
        Key(edit, QEvent::KeyPress, step > 0 ? Qt::Key_Up : Qt::Key_Down, held);
        held = true;
        // The presets wait for the end of the gesture.
        const Columns now = Values(w.dlg->Settings(), Field::Volume);
        QCOMPARE(std::vector<int>(now.begin() + 1, now.end()),
                 std::vector<int>(gestureStart.begin() + 1, gestureStart.end()));
        QCOMPARE(w.text(IDC_VOLUME), QString::number(now[0]));
    }
    QCOMPARE(Values(w.dlg->Settings(), Field::Volume), presets);
    QCOMPARE(w.text(IDC_VOLUME), QString::number(setup));
    QCOMPARE(w.control<UpDown>(IDC_VOLUME_SPIN)->GetPos(), setup);
}

void TestKorrivanDlgSettings::volumeSpunElsewhereDoesNotCountForSetup()
{
    Window w;
    ChooseColumn(w, 3);
    auto* edit = w.control<QLineEdit>(IDC_VOLUME);
    for (int i = 0; i < 5; ++i) Key(edit, QEvent::KeyPress, Qt::Key_Up, i > 0);
    Key(edit, QEvent::KeyRelease, Qt::Key_Up, false);
    QCOMPARE(Values(w.dlg->Settings(), Field::Volume), AllBut(30, 3, 35));
    ChooseColumn(w, 0);
    Key(edit, QEvent::KeyPress, Qt::Key_Up, false);
    Key(edit, QEvent::KeyRelease, Qt::Key_Up, false);
    QCOMPARE(Values(w.dlg->Settings(), Field::Volume), (Columns{31, 31, 31, 36, 31, 31}));
}

void TestKorrivanDlgSettings::contourLevel_data()
{
    // Either a spin step up from a position, or a typed text.
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("position");
    QTest::newRow("spin to 64") << 63 << "" << -2 << "-0.2" << 64;
    QTest::newRow("spin to 1") << 0 << "" << -128 << "-12.8" << 1;
    QTest::newRow("spin to 95") << 94 << "" << 60 << "6" << 95;
    // Positions whose dB value single precision alone would get wrong.
    QTest::newRow("spin to 62") << 61 << "" << -6 << "-0.6" << 62;
    QTest::newRow("spin to 67") << 66 << "" << 4 << "0.4" << 67;
    QTest::newRow("spin at the top") << 95 << "" << 60 << "6" << 95;
    QTest::newRow("typed -1.4") << -1 << "-1.4" << -14 << "-1.4" << 55;
    QTest::newRow("typed -2.35") << -1 << "-2.35" << -23 << "-2.35" << 50;
    QTest::newRow("typed -2.4") << -1 << "-2.4" << -24 << "-2.4" << 50;
    QTest::newRow("typed 1.3") << -1 << "1.3" << 13 << "1.3" << 70;
    QTest::newRow("typed -13") << -1 << "-13" << -130 << "-13" << 0;
    QTest::newRow("typed 20") << -1 << "20" << 200 << "20" << 95;
    QTest::newRow("typed -20") << -1 << "-20" << -200 << "-20" << 0;
}

void TestKorrivanDlgSettings::contourLevel()
{
    QFETCH(int, from);
    QFETCH(QString, typed);
    QFETCH(int, stored);
    QFETCH(QString, shown);
    QFETCH(int, position);
    Window w;
    EnableSettings(w);
    ChooseColumn(w, 2);
    auto* spin = w.control<UpDown>(IDC_CONTOUR_LEVEL_SPIN);
    auto* edit = w.control<QLineEdit>(IDC_CONTOUR_LEVEL);
    if (typed.isEmpty()) {
        spin->SetPos(from);
        Key(edit, QEvent::KeyPress, Qt::Key_Up, false);
        Key(edit, QEvent::KeyRelease, Qt::Key_Up, false);
    } else {
        Paste(w, IDC_CONTOUR_LEVEL, typed);
    }
    QCOMPARE(Values(w.dlg->Settings(), Field::ContourLevel), AllBut(0, 2, stored));
    QCOMPARE(edit->text(), shown);
    QCOMPARE(spin->GetPos(), position);
}

void TestKorrivanDlgSettings::hiddenSliderStoresTheVolume()
{
    Window w;
    ChooseColumn(w, 2);
    auto* slider = w.control<QSlider>(IDC_VOLUME_SLIDER);
    QVERIFY(slider->isHidden());
    QCOMPARE(slider->value(), 30);
    slider->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QCOMPARE(Values(w.dlg->Settings(), Field::Volume), AllBut(30, 2, 30 + slider->pageStep()));
    // The program's own moves store nothing.
    w.dlg->Worker().settings.Update([](DeviceSettings& s) { s.volume[3] = 70; });
    ChooseColumn(w, 3);
    QCOMPARE(slider->value(), 70);
    QCOMPARE(w.dlg->Settings().volume[2], 30 + slider->pageStep());
}

void TestKorrivanDlgSettings::eqGroupBoxHoldsItsControls()
{
    Window w;
    QGroupBox* box = nullptr;
    for (auto* b : w.dlg->findChildren<QGroupBox*>())
        if (b->title() == "EQ ") box = b;
    QVERIFY(box);
    QWidget* client = box->parentWidget();
    const QImage image = client->grab().toImage();
    // Where a control stands in the client, whether the box holds it (the
    // radios) or only frames it (the buttons).
    const auto inClient = [&](int id) {
        QWidget* c = w.control(id);
        return QRect(c->mapTo(client, QPoint(0, 0)), c->size());
    };
    // A column of the box that no control covers: between the radios and
    // the buttons. Its first and last pixels that differ from the window's
    // background are the frame's top and bottom lines.
    const QRect area = box->geometry();
    const int x = (inClient(IDC_EQ_MODE_MANUAL).right() + inClient(IDC_START).left()) / 2;
    const QRgb background = image.pixel(x, area.top());
    int top = -1;
    int bottom = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        if (image.pixel(x, y) == background) continue;
        if (top < 0) top = y;
        bottom = y;
    }
    QVERIFY2(top > area.top() && bottom > top, "no frame drawn");
    for (int id : {IDC_START, IDC_SAVE_AND_EXIT, IDC_EXIT_WITHOUT_SAVING, IDC_EQ_MODE_MANUAL, IDC_EQ_MODE_AUTO,
                   IDC_EQ_MODE_SELF}) {
        const QRect r = inClient(id);
        QVERIFY2(r.top() > top + 1 && r.bottom() < bottom - 1,
                 qPrintable(QString("%1 spans rows %2..%3, the frame %4..%5")
                                .arg(id)
                                .arg(r.top())
                                .arg(r.bottom())
                                .arg(top)
                                .arg(bottom)));
        QVERIFY(r.left() > area.left() + 1 && r.right() < area.right() - 1);
    }
}

void TestKorrivanDlgSettings::disconnectedSendsNothing()
{
    Window w;
    QTRY_VERIFY(w.workerIdle());
    QVERIFY(!w.dlg->Connected());
    Type(w, IDC_VOLUME, "42");
    w.control(IDC_PRESET)->setFocus();
    QVERIFY(!w.control(IDC_VOLUME)->hasFocus());
    ChooseColumn(w, 2);
    QCOMPARE(w.dlg->Settings().volume[0], 42);
    // No job was started and nothing was left for a live run to send.
    QVERIFY(!w.dlg->Worker().ThreadRunning());
    QCOMPARE(w.dlg->Worker().jobCode.load(), JobCode::Connect);
    QCOMPARE(w.dlg->Worker().volumePending.load(), 0);
    QCOMPARE(w.dlg->Worker().presetPending.load(), 0);
}

void TestKorrivanDlgSettings::volumeAndColumnReachTheUnit()
{
    SimUnit sim;
    Window w(sim.Ports());
    WaitConnectedAndIdle(w, sim);
    sim.unit->ClearWireLog();
    Type(w, IDC_VOLUME, "42");
    QCOMPARE(w.dlg->Settings().volume[0], 42);
    // Typing sends nothing, however long the edit keeps the focus.
    QTest::qWait(300);
    QCOMPARE(sim.unit->CommandCount("#VO"), size_t(0));
    w.control(IDC_PRESET)->setFocus();
    QVERIFY(sim.WaitFor("#VO42$", 10000));
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle(), 10000);
    QCOMPARE(sim.unit->Volume(), 42);
    // A spin gesture sends the volume once, at its end.
    auto* edit = w.control<QLineEdit>(IDC_VOLUME);
    edit->setFocus();
    for (int i = 0; i < 3; ++i) Key(edit, QEvent::KeyPress, Qt::Key_Down, i > 0);
    QTest::qWait(300);
    QCOMPARE(sim.unit->CommandCount("#VO"), size_t(1));
    Key(edit, QEvent::KeyRelease, Qt::Key_Down, false);
    QVERIFY(sim.WaitFor("#VO39$", 10000));
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle(), 10000);

    ChooseColumn(w, 2);
    QCOMPARE(w.text(IDC_PRESET), QString("2 - Rock"));
    QVERIFY(sim.WaitFor("#PS2$", 10000));
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle(), 10000);
    QCOMPARE(sim.unit->ActiveColumn(), 2);
    const auto log = sim.unit->WireLog();
    QCOMPARE(log.size(), size_t(3));
    QCOMPARE(QString::fromStdString(log[0].bytes), QString("#VO42$"));
    QCOMPARE(QString::fromStdString(log[1].bytes), QString("#VO39$"));
    QCOMPARE(QString::fromStdString(log[2].bytes), QString("#PS2$"));
    QVERIFY(w.prompter.Messages().empty());
}

// Enter ends a typing as the focus leaving does: the volume goes then,
// once; passing through the edit with Tab, or leaving it after Enter,
// sends nothing more.
void TestKorrivanDlgSettings::aTypedVolumeGoesOnEnterAndOnlyOnce()
{
    SimUnit sim;
    Window w(sim.Ports());
    WaitConnectedAndIdle(w, sim);
    QTRY_VERIFY(w.dlg->isActiveWindow());
    sim.unit->ClearWireLog();
    Type(w, IDC_VOLUME, "41");
    auto* edit = w.control<QLineEdit>(IDC_VOLUME);
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(edit->hasFocus());
    QVERIFY(sim.WaitFor("#VO41$", 10000));
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle(), 10000);
    QCOMPARE(sim.unit->Volume(), 41);
    QTest::keyClick(edit, Qt::Key_Tab);
    QVERIFY(!edit->hasFocus());
    // Through the edit and on, without typing.
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_Tab);
    QVERIFY(!edit->hasFocus());
    // Typed again, then left: that goes, once.
    Type(w, IDC_VOLUME, "43");
    QTest::keyClick(edit, Qt::Key_Tab);
    QVERIFY(sim.WaitFor("#VO43$", 10000));
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle(), 10000);
    // The next command is the column chosen after all this.
    ChooseColumn(w, 3);
    QVERIFY(sim.WaitFor("#PS3$", 10000));
    QTRY_VERIFY_WITH_TIMEOUT(w.workerIdle(), 10000);
    const auto log = sim.unit->WireLog();
    QStringList commands;
    for (const auto& entry : log) commands << QString::fromStdString(entry.bytes);
    QCOMPARE(commands, (QStringList{"#VO41$", "#VO43$", "#PS3$"}));
}

// "Save to QS+" writes the block, reads it back, and 2 s after the block
// commits with "#XS$". A volume typed and a column chosen in that wait show
// at once, but nothing reaches the unit between the block and its commit.
void TestKorrivanDlgSettings::volumeAndColumnChosenDuringAWaitComeAfterIt()
{
    SimUnit sim;
    Window w(sim.Ports());
    WaitConnectedAndIdle(w, sim);
    sim.unit->ClearWireLog();
    w.click(IDC_SAVE_TO_DEVICE);
    QVERIFY(w.dlg->Waiting());
    Type(w, IDC_VOLUME, "42");
    w.control(IDC_PRESET)->setFocus();  // the volume edit loses the focus
    ChooseColumn(w, 3);
    QCOMPARE(w.text(IDC_PRESET), QString("3 - Jazz"));
    QVERIFY(w.dlg->Waiting());
    QVERIFY(sim.WaitFor("#XS$", 10000));
    QTest::qWait(300);
    const int commit = sim.Find("#XS$");
    QCOMPARE(sim.Find("#<"), 0);
    QCOMPARE(sim.Find("#<", 1), 1);
    QCOMPARE(sim.Find("#DP$"), 2);
    QCOMPARE(commit, 3);
    for (const char* command : {"#VO", "#PS"}) {
        const int at = sim.Find(command);
        QVERIFY2(at == -1 || at > commit, command);
    }
}

void TestKorrivanDlgSettings::setupEditDuringAManualRunReachesEveryColumn()
{
    SimUnit sim;
    Window w(sim.Ports());
    WaitConnectedAndIdle(w, sim);
    QVERIFY(w.control<QRadioButton>(IDC_EQ_MODE_MANUAL)->isChecked());
    w.click(IDC_START);
    QCOMPARE(w.dlg->LiveMode(), LiveMode::Manual);
    QVERIFY(sim.WaitFor("#<", 20000, 1));
    QVERIFY(w.enabled(IDC_LOWPASS_FREQ));
    Type(w, IDC_LOWPASS_FREQ, "100");
    QCOMPARE(Values(w.dlg->Settings(), Field::LowPass), All(100));
    // Two pages make one write; whichever page was under way, the next full
    // write after the edit carries it.
    const std::size_t pages = sim.unit->CommandCount("#<");
    QVERIFY(sim.WaitFor("#<", 30000, pages + 3));
    const sim::MemoryImage memory = sim.unit->Memory();
    for (int c = 0; c < kColumnCount; ++c) QCOMPARE(int(memory[sim::Address(c, sim::rec::kLowPassFrequency)]), 100);
}

QTEST_MAIN(TestKorrivanDlgSettings)
#include "korrivan_dlg_settings_test.moc"
