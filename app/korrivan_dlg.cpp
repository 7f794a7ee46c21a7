// The main window: its layout, initialisation, data exchange and the
// window-level commands (About, exit prompt, OK).
#include "app/korrivan_dlg.h"

#include "app/about_dlg.h"
#include "model/value_tables.h"
#include "platform/accessibility.h"
#include "platform/controls.h"
#include "platform/data_exchange.h"
#include "platform/key_filter.h"
#include "platform/prompter.h"
#include "platform/slope_combo.h"
#include "platform/strings.h"
#include "platform/up_down.h"
#include "plot/graph.h"
#include "plot/plot_filter.h"
#include "resources/resource_ids.h"
#include "resources/string_table.h"

#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

Q_LOGGING_CATEGORY(lcKorrivan, "vizo.app", QtWarningMsg)

namespace {
QString FromStd(std::string_view s) { return QString::fromUtf8(s.data(), int(s.size())); }
}  // namespace

CKorrivanDlg::CKorrivanDlg(Prompter* prompter, PortLister portLister, QWidget* parent)
    : CKorrivanDlg(StartEarlyConnection(std::move(portLister)), prompter, parent)
{}

CKorrivanDlg::CKorrivanDlg(EarlyConnection early, Prompter* prompter)
    : CKorrivanDlg(early.worker && early.target ? std::move(early) : StartEarlyConnection(), prompter, nullptr)
{}

CKorrivanDlg::CKorrivanDlg(EarlyConnection early, Prompter* prompter, QWidget* parent)
    : QDialog(parent),
      prompter(prompter),
      ownTarget(std::move(early.target)),
      messageTarget(*ownTarget),
      ownWorker(std::move(early.worker)),
      worker(*ownWorker)
{
    if (!this->prompter) {
        ownPrompter = std::make_unique<QtPrompter>();
        this->prompter = ownPrompter.get();
    }
    BuildWindow();
    ConnectCommands();
    OnInitDialog();
    DescribeControls();
    // What the connection reported while the window was built is handled
    // now, in its order, once the event loop turns.
    messageTarget.Attach(this);
}

CKorrivanDlg::~CKorrivanDlg()
{
    DisconnectSettingsControls();
    disconnect(focusWatch);
    // The worker ends its job before the window goes; whatever it still
    // reports goes nowhere.
    worker.Shutdown();
    messageTarget.Detach();
}

void CKorrivanDlg::SetPrompter(Prompter* p)
{
    if (p) {
        prompter = p;
        ownPrompter.reset();
    }
}

void CKorrivanDlg::BuildWindow()
{
    const DialogTemplate& t = MainDialogTemplate();
    setWindowTitle(QString::fromUtf8(t.caption));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    menuBar = new QMenuBar(this);
    menuBar->setNativeMenuBar(false);
    BuildMenuBar(menuBar, MainMenuTemplate(), nullptr, &controlTable);
    BuildAddedMenus();
    layout->setMenuBar(menuBar);
    client = new QWidget(this);
    BuildControls(client, t, &controlTable);
    AttachGraph(new CGraph(client), IDC_GRAPH);
    AttachGraph(new CPlotFilter(client), IDC_PLOT);
    BuildEditMenu();
    // The menus' shortcuts work wherever the focus is in the window.
    for (QAction* action : menuBar->findChildren<QAction*>())
        if (!action->shortcut().isEmpty()) addAction(action);
    layout->addWidget(client);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Enter goes no further than the edit, whose typing it still ends.
    new EnterEscapeFilter(this, [this](QWidget* target) {
        if (!qobject_cast<QLineEdit*>(target)) return;
        OnTypingEnded(controlTable.IdOf(target));
        if (controlTable.IdOf(target) == IDC_VOLUME) OnVolumeTypingEnded();
    });
}

void CKorrivanDlg::AttachGraph(QWidget* graph, int id)
{
    // The graph takes the place, the id and the stacking order of its static.
    QWidget* frame = Control<QWidget>(id);
    graph->setGeometry(frame->geometry());
    graph->stackUnder(frame);
    controlTable.Replace(id, graph);
    delete frame;
    graph->setObjectName(QString::number(id));
    graph->show();
}

void CKorrivanDlg::ConnectCommands()
{
    auto button = [this](int id, void (CKorrivanDlg::*handler)()) {
        if (auto* b = Control<QPushButton>(id))
            connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    };
    auto command = [this](int id, void (CKorrivanDlg::*handler)()) {
        if (QAction* a = controlTable.Action(id))
            connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    button(IDOK, &CKorrivanDlg::accept);
    button(IDCANCEL, &CKorrivanDlg::reject);
    button(IDC_NEXT, &CKorrivanDlg::OnNext);
    button(IDC_CONNECT, &CKorrivanDlg::OnConnect);
    button(IDC_GET, &CKorrivanDlg::OnGet);
    button(IDC_START, &CKorrivanDlg::OnStart);
    button(IDC_SAVE_TO_DEVICE, &CKorrivanDlg::OnSaveToDevice);
    button(IDC_SAVE_AND_EXIT, &CKorrivanDlg::OnSaveAndExit);
    button(IDC_EXIT_WITHOUT_SAVING, &CKorrivanDlg::OnExitWithoutSaving);
    button(IDC_MUTE, &CKorrivanDlg::OnMute);
    button(IDC_SAVE_TO_FILE, &CKorrivanDlg::OnFileSave);
    command(ID_FILE_OPEN, &CKorrivanDlg::OnFileOpen);
    command(ID_FILE_SAVE, &CKorrivanDlg::OnFileSave);
    command(ID_FILE_SAVE_AS, &CKorrivanDlg::OnFileSaveAs);
    command(ID_FILE_RESTORE_UNIT_BACKUP, &CKorrivanDlg::OnRestoreUnitBackup);
    command(ID_FILE_EXIT, &CKorrivanDlg::reject);
    command(ID_QSPLUS_RECONNECT, &CKorrivanDlg::OnConnect);
    command(ID_QSPLUS_SAVE_TO_DEVICE, &CKorrivanDlg::OnSaveToDevice);
    command(ID_QSPLUS_RESTORE_DEFAULTS, &CKorrivanDlg::OnRestoreDefaults);
    command(ID_HELP_ABOUT, &CKorrivanDlg::OnAbout);

    auto* preset = Control<QComboBox>(IDC_PRESET);
    connect(preset, &QComboBox::activated, this, [this] {
        if (!exchanging) SelectColumn();
    });
    auto* band = Control<QComboBox>(IDC_EQ_NUMBER);
    connect(band, &QComboBox::activated, this, [this] {
        if (!exchanging) EqNumberChanged();
    });
    ConnectEqCommands();
    ConnectSettingsControls();
}

void CKorrivanDlg::OnInitDialog()
{
    // Members into the controls once, as the dialog framework does on creation.
    UpdateData(false);

    setWindowIcon(AppIcon());

    pointCount = kPointCount;
    connected = false;
    hasFile = false;
    saveAs = false;
    liveMode = LiveMode::None;
    reconnectCount = -1;
    measurementWork.assign(kPointCount, 0.0f);
    measuredResponse.assign(kPointCount, -100.0f);

    // The record has its defaults from before the connection started
    // (StartEarlyConnection), or the unit's values already.
    ResetEqModel();

    auto* bandCombo = Control<QComboBox>(IDC_EQ_NUMBER);
    for (int i = 0; i < int(kEqBandNumbers.size()); ++i) bandCombo->addItem(FromStd(kEqBandNumbers[i]), i);
    bandCombo->setCurrentIndex(0);
    selectedBand = 0;
    currentColumn = 0;

    LoadBandsFromDevice();
    Control<UpDown>(IDC_EQ_FREQ_SPIN)->SetRange(0, 78);
    Control<UpDown>(IDC_EQ_Q_SPIN)->SetRange(1, 200);
    Control<UpDown>(IDC_EQ_LEVEL_SPIN)->SetRange(38, 0);
    RefreshBandControls();

    for (const FieldControls& controls : kMainFieldControls) {
        const FieldInfo& info = FieldInfoOf(controls.field);
        if (controls.spin != 0) Control<UpDown>(controls.spin)->SetRange(SpinLower(info), SpinUpper(info));
    }
    SetSpinPositions();

    auto* slider = Control<QSlider>(IDC_VOLUME_SLIDER);
    slider->setRange(1, 99);
    const DeviceSettings s = worker.settings.Get();
    slider->setValue(s.volume[currentColumn]);

    for (const FieldControls& controls : kMainFieldControls) {
        const FieldInfo& info = FieldInfoOf(controls.field);
        // The subsonic list offers fewer slopes than there are.
        if (info.edit == FieldEdit::Slope)
            FillSlopeCombo(Control<QComboBox>(controls.control),
                           int(ReadSettingsField(s, controls.field, currentColumn)),
                           info.max < int(kSlopeTexts.size()));
    }

    auto* preset = Control<QComboBox>(IDC_PRESET);
    for (int c = 0; c < kColumnCount; ++c) preset->addItem(LoadString(IDS_COLUMN_SETUP + c), c);

    LoadMembersFromColumn();
    preset->setCurrentIndex(currentColumn);

    UpdateData(false);
    UpdateData(false);

    // The first connection runs already.
    NoteConnectionStarted();

    for (const FieldControls& controls : kMainFieldControls) {
        const std::string_view label = FieldInfoOf(controls.field).label;
        SetControlText(controls.label, QString::fromUtf8(label.data(), int(label.size())));
    }
    SetControlText(IDC_INVERT, LoadString(IDS_INVERT));
    SetControlText(IDC_NEXT, LoadString(IDS_NEXT));

    eqModeRadio = 0;  // Manual
    SetStatus(LoadString(IDS_DISCONNECTED));
    UpdateControlStates();
    SelectColumn();
    Control<QWidget>(IDC_VALID_DATA)->hide();
    muted = false;
}

bool CKorrivanDlg::UpdateData(bool take)
{
    // Putting values into the edits must not run the edits' own handlers.
    const bool wasExchanging = exchanging;
    exchanging = true;
    DataExchange dx(client, controlTable, *prompter,
                    take ? DataExchange::kTakeFromControls : DataExchange::kPutIntoControls);
    DoDataExchange(dx);
    exchanging = wasExchanging;
    return dx.Ok();
}

void CKorrivanDlg::ShowStored(int id)
{
    const bool wasExchanging = exchanging;
    exchanging = true;
    DataExchange dx(client, controlTable, *prompter, DataExchange::kPutIntoControls);
    dx.SetOnly(id);
    DoDataExchange(dx);
    exchanging = wasExchanging;
}

void CKorrivanDlg::HoldTypedText(int id, bool beyondWord)
{
    if (beyondWord)
        typedBeyondWord = id;
    else if (typedBeyondWord == id)
        typedBeyondWord = 0;
}

void CKorrivanDlg::OnTypingEnded(int id)
{
    if (id == 0 || typedBeyondWord != id) return;
    typedBeyondWord = 0;
    // Typed on into text that is not a number: that has had its message,
    // and the text stays as it is.
    const QString text = Control<QLineEdit>(id)->text();
    int whole = 0;
    float real = 0;
    // The member takes what the record and the band hold now, which a spin,
    // an undo or a read of the unit may have changed since.
    const int sel = selectedBand;
    switch (id) {
    case IDC_EQ_FREQ:
        if (!ParseIntText(text, whole)) return;
        eqFrequency = static_cast<int>(std::trunc(eqBandValues.frequency[sel]));
        break;
    case IDC_EQ_Q:
        if (!ParseFloatText(text, real)) return;
        eqQ = eqBandValues.q[sel];
        break;
    case IDC_EQ_LEVEL:
        if (!ParseFloatText(text, real)) return;
        eqLevel = eqBandValues.level[sel];
        break;
    default:
        for (const FieldControls& controls : kMainFieldControls) {
            if (controls.control != id) continue;
            const FieldEdit edit = FieldInfoOf(controls.field).edit;
            if (edit == FieldEdit::Integer && !ParseIntText(text, whole)) return;
            if (edit == FieldEdit::Level && !ParseFloatText(text, real)) return;
            ShowInMember(controls.field, ReadSettingsField(worker.settings.Get(), controls.field, currentColumn));
        }
        break;
    }
    ShowStored(id);
}

void CKorrivanDlg::DoDataExchange(DataExchange& dx)
{
    dx.Int(IDC_EQ_FREQ, eqFrequency);
    dx.Float(IDC_EQ_Q, eqQ);
    dx.Float(IDC_EQ_LEVEL, eqLevel);
    for (const FieldControls& controls : kMainFieldControls) {
        BoundValue& member = Bound(controls.field);
        switch (FieldInfoOf(controls.field).edit) {
        case FieldEdit::Integer: dx.Int(controls.control, member.number); break;
        case FieldEdit::LowPass: dx.Text(controls.control, member.text); break;
        case FieldEdit::Level: dx.Float(controls.control, member.level); break;
        case FieldEdit::None:
        case FieldEdit::Slope:
        case FieldEdit::Invert:
        case FieldEdit::AutoOn:
        case FieldEdit::EqBand: break;  // lists and buttons are no part of the exchange
        }
    }
    dx.Radio({IDC_EQ_MODE_MANUAL, IDC_EQ_MODE_AUTO, IDC_EQ_MODE_SELF}, eqModeRadio);
}

void CKorrivanDlg::accept()
{
    if (Closing()) return;
    if (UpdateData(true)) CloseWhenDone(QDialog::Accepted);
}

void CKorrivanDlg::reject()
{
    // Already closing: it goes as soon as the device has its sequence.
    if (Closing()) return;
    const auto answer =
        prompter->MessageBox(this, LoadString(IDS_SAVE_SETTINGS), Prompter::YesNoCancel, Prompter::Exclamation);
    if (answer == Prompter::AnswerCancel) return;
    // The program ends only once the settings are safe: a save that is
    // cancelled or fails leaves the window open to choose again.
    if (answer == Prompter::AnswerYes && !SavePresetFile()) return;
    // The response arrays live as long as the dialog, which the graph may
    // still paint while the window closes; nothing is released early.
    CloseWhenDone(QDialog::Rejected);
}

void CKorrivanDlg::OnAbout()
{
    CAboutDlg about(this);
    about.exec();
}

void CKorrivanDlg::SetStatus(const QString& text)
{
    if (auto* status = Control<QLabel>(IDC_STATUS)) SetStatusText(status, text);
}

void CKorrivanDlg::EnableControl(int id, bool enable)
{
    if (auto* w = Control<QWidget>(id)) w->setEnabled(enable);
}

void CKorrivanDlg::EnableCommand(int command, bool enable)
{
    if (QAction* a = controlTable.Action(command)) a->setEnabled(enable);
}

void CKorrivanDlg::SetControlText(int id, const QString& text)
{
    QWidget* w = Control<QWidget>(id);
    if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setText(text);
    else if (auto* edit = qobject_cast<QLineEdit*>(w))
        edit->setText(text);
}

int CKorrivanDlg::Message(const QString& text)
{
    return prompter->MessageBox(this, text, Prompter::Ok, Prompter::NoIcon);
}
