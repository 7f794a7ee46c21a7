#include "platform/controls.h"

#include "platform/dialog_units.h"
#include "platform/accessibility.h"
#include "platform/program_style.h"
#include "platform/up_down.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyleFactory>
#include <QStyleOption>
#include <qdrawutil.h>

#include <algorithm>

void Controls::Add(int id, QWidget* control)
{
    all.push_back(control);
    if (id == -1) return;
    byId[id] = control;
    ids[control] = id;
}

void Controls::Add(int command, QAction* action) { actions[command] = action; }

void Controls::Replace(int id, QWidget* control)
{
    const auto found = byId.find(id);
    if (found == byId.end()) return;
    std::replace(all.begin(), all.end(), found->second, control);
    ids.erase(found->second);
    found->second = control;
    ids[control] = id;
}

QAction* Controls::Action(int command) const
{
    const auto found = actions.find(command);
    return found == actions.end() ? nullptr : found->second;
}

int Controls::IdOf(const QObject* control) const
{
    const auto found = ids.find(control);
    return found == ids.end() ? -1 : found->second;
}

int ControlId(const QObject* object)
{
    bool ok = false;
    const int id = object ? object->objectName().toInt(&ok) : 0;
    return ok ? id : -1;
}

QFont DialogFont()
{
    // The dialog-unit grid assumes an average character 6 pixels wide and
    // 13 pixels high; an Arial-metric face at 11 pixels matches it.
    QFont font(QStringLiteral("Liberation Sans"));
#ifdef Q_OS_WIN
    // The face Liberation Sans takes its metrics from, which every Windows has.
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
#endif
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

namespace {

// The smallest pixel size a text is set in to make it fit its box.
constexpr int kSmallestFitPixels = 9;
// A line edit keeps this many pixels between its contents' edge and its text.
constexpr int kLineEditTextMargin = 2;

int ComboTextRoom(const QComboBox* combo)
{
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.frame = combo->hasFrame();
    const QRect field =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    return field.width() - 2;
}

// Steps the widget's font down from the dialog font's size until `fits`
// holds, or the smallest size is reached.
template <typename Fits> void StepFontDown(QWidget* widget, Fits fits)
{
    QFont font = DialogFont();
    for (int pixels = font.pixelSize(); pixels >= kSmallestFitPixels; --pixels) {
        font.setPixelSize(pixels);
        if (fits(QFontMetrics(font)) || pixels == kSmallestFitPixels) break;
    }
    if (font != widget->font()) widget->setFont(font);
}

}  // namespace

void FitFontToBox(QLabel* label)
{
    const QString text = label->text();
    if (text.isEmpty()) return;
    const QRect box = label->contentsRect();
    const bool wrap = label->wordWrap();
    StepFontDown(label, [&](const QFontMetrics& fm) {
        const QRect needed = wrap ? fm.boundingRect(QRect(0, 0, box.width(), 0x7FFF), Qt::TextWordWrap, text)
                                  : QRect(0, 0, fm.horizontalAdvance(text), fm.height());
        return needed.width() <= box.width() && needed.height() <= box.height();
    });
}

void FitFontToEntries(QComboBox* combo)
{
    // The room the style leaves for the entry's text: the edit of an
    // editable list, or the field less the pixel the style keeps each side.
    const int room =
        combo->lineEdit() ? combo->lineEdit()->contentsRect().width() - 2 * kLineEditTextMargin : ComboTextRoom(combo);
    StepFontDown(combo, [&](const QFontMetrics& fm) {
        for (int i = 0; i < combo->count(); ++i) {
            if (fm.horizontalAdvance(combo->itemText(i)) > room) return false;
        }
        return true;
    });
}

namespace {

Qt::Alignment StaticAlignment(unsigned style)
{
    Qt::Alignment horizontal = Qt::AlignLeft;
    if (style & kAlignRight) horizontal = Qt::AlignRight;
    if (style & kAlignCenter) horizontal = Qt::AlignHCenter;
    return horizontal | ((style & kWordWrap) ? Qt::AlignVCenter : Qt::AlignTop);
}

// The style of the templates' controls, on top of the program's own.
//
// Group boxes as the templates lay them out: the frame's top line runs
// through the middle of the title, which interrupts it. Styles that put the
// title above the frame move the frame's top a whole line down, through the
// controls that the template places just below the title.
//
// Drop-down lists with a slim arrow button: the templates size a list for
// its longest entry ("36 dB/Oct", "4 - Custom") next to a button a few
// pixels wide, and the wider button of a desktop style would cut the entry's
// last letters off.
class TemplateStyle : public QProxyStyle {
public:
    explicit TemplateStyle(QStyle* base) : QProxyStyle(base) {}
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override
    {
        if (control == CC_ComboBox) return ComboRect(option, sub, widget);
        const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
        if (control != CC_GroupBox || !box) return QProxyStyle::subControlRect(control, option, sub, widget);
        const QRect r = box->rect;
        const int line = box->fontMetrics.height();
        switch (sub) {
        case SC_GroupBoxFrame: return r.adjusted(0, line / 2, 0, 0);
        case SC_GroupBoxLabel: {
            const int width = box->fontMetrics.horizontalAdvance(box->text) + 2 * kTitleGap;
            return QRect(r.left() + kTitleIndent, r.top(), std::min(width, r.width() - 2 * kTitleIndent), line);
        }
        case SC_GroupBoxContents: return r.adjusted(2, line, -2, -2);
        default: return QProxyStyle::subControlRect(control, option, sub, widget);
        }
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
        if (control != CC_GroupBox || !box) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        const QRect label = subControlRect(control, option, SC_GroupBoxLabel, widget);
        if (box->subControls & SC_GroupBoxFrame) {
            // An etched line drawn here: some styles' own group box frame
            // adds the title's height to the rectangle it is given.
            painter->save();
            QRegion outside(box->rect);
            if (!box->text.isEmpty()) outside -= label;
            painter->setClipRegion(outside);
            qDrawShadeRect(painter, subControlRect(control, option, SC_GroupBoxFrame, widget), box->palette, true, 1,
                           0);
            painter->restore();
        }
        if ((box->subControls & SC_GroupBoxLabel) && !box->text.isEmpty())
            proxy()->drawItemText(painter, label, Qt::AlignCenter | Qt::TextShowMnemonic, box->palette,
                                  (box->state & State_Enabled) != 0, box->text, QPalette::WindowText);
    }

private:
    QRect ComboRect(const QStyleOptionComplex* option, SubControl sub, const QWidget* widget) const
    {
        const QRect arrow = QProxyStyle::subControlRect(CC_ComboBox, option, SC_ComboBoxArrow, widget);
        const int spare = std::max(0, arrow.width() - kComboArrowWidth);
        const bool rightToLeft = option->direction == Qt::RightToLeft;
        switch (sub) {
        case SC_ComboBoxArrow: return rightToLeft ? arrow.adjusted(0, 0, -spare, 0) : arrow.adjusted(spare, 0, 0, 0);
        case SC_ComboBoxEditField: {
            const QRect field = QProxyStyle::subControlRect(CC_ComboBox, option, sub, widget);
            return rightToLeft ? field.adjusted(-spare, 0, 0, 0) : field.adjusted(0, 0, spare, 0);
        }
        default: return QProxyStyle::subControlRect(CC_ComboBox, option, sub, widget);
        }
    }

    static constexpr int kTitleIndent = 6;
    static constexpr int kTitleGap = 2;
    static constexpr int kComboArrowWidth = 13;
};

QStyle* TemplateControlStyle()
{
    // One for the program; it lives as long as the application.
    static QPointer<TemplateStyle> style;
    if (!style) {
        // On the style the program draws with: the application's is a
        // ProgramStyle, which has no name of its own to make one by.
        style = new TemplateStyle(QStyleFactory::create(ProgramStyleName()));
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

QWidget* CreateControl(QWidget* client, const ControlTemplate& c, QWidget* previous)
{
    const QString text = QString::fromUtf8(c.text);
    switch (c.kind) {
    case ControlKind::PushButton: {
        auto* button = new QPushButton(text, client);
        // Enter never presses a button of these dialogs by itself.
        button->setAutoDefault(false);
        return button;
    }
    case ControlKind::Static: {
        auto* label = new QLabel(text, client);
        label->setAlignment(StaticAlignment(c.style));
        label->setWordWrap((c.style & kWordWrap) != 0);
        label->setTextFormat(Qt::PlainText);
        return label;
    }
    case ControlKind::StaticFrame: {
        auto* frame = new QFrame(client);
        frame->setFrameShape(QFrame::Box);
        return frame;
    }
    case ControlKind::Icon: {
        auto* label = new QLabel(client);
        const QRect r = DluToPixels(c.x, c.y, c.w, c.h);
        label->setPixmap(AppIcon().pixmap(r.size()));
        return label;
    }
    case ControlKind::Edit: {
        auto* edit = new QLineEdit(text, client);
        edit->setFrame(true);
        return edit;
    }
    case ControlKind::UpDown: {
        auto* spin = new UpDown(client);
        spin->resize(DluToPixelsX(c.w), spin->sizeHint().height());
        spin->SetBuddy(qobject_cast<QLineEdit*>(previous));
        return spin;
    }
    case ControlKind::ComboDropDown:
    case ControlKind::ComboDropList: {
        auto* combo = new QComboBox(client);
        combo->setEditable(c.kind == ControlKind::ComboDropDown);
        if (combo->isEditable()) combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setMaxVisibleItems(8);
        combo->setStyle(TemplateControlStyle());
        NameListForAssistiveTechnology(combo);
        return combo;
    }
    case ControlKind::Slider: {
        auto* slider = new QSlider(Qt::Horizontal, client);
        return slider;
    }
    case ControlKind::Radio: return new QRadioButton(text, client);
    case ControlKind::GroupBox: {
        auto* box = new QGroupBox(text, client);
        box->setStyle(TemplateControlStyle());
        return box;
    }
    case ControlKind::HorizontalRule: {
        auto* rule = new QFrame(client);
        rule->setFrameShape(QFrame::HLine);
        rule->setFrameShadow(QFrame::Sunken);
        return rule;
    }
    }
    return nullptr;
}

// A combo's template height includes its drop-down list; on screen it is
// one line high.
constexpr int kComboHeightDlu = 13;

}  // namespace

QSize BuildControls(QWidget* client, const DialogTemplate& dialog, Controls* table)
{
    client->setFont(DialogFont());
    QWidget* previous = nullptr;
    // The group box that frames the controls after it, while they lie inside.
    QWidget* group = nullptr;
    QRect groupRect;
    for (const ControlTemplate& c : dialog.controls) {
        QWidget* w = CreateControl(client, c, previous);
        if (!w) continue;
        if (c.id != -1) w->setObjectName(QString::number(c.id));
        if (table) table->Add(c.id, w);
        if (c.kind != ControlKind::UpDown) {
            const bool combo = c.kind == ControlKind::ComboDropDown || c.kind == ControlKind::ComboDropList;
            QRect r = DluToPixels(c.x, c.y, c.w, combo ? kComboHeightDlu : c.h);
            if (c.kind == ControlKind::GroupBox) {
                group = w;
                groupRect = r;
            } else if (group && groupRect.contains(r)) {
                // Framed controls are the group's own, as assistive
                // technology presents them: the radios of one choice
                // inside the box that names it.
                w->setParent(group);
                r.translate(-groupRect.topLeft());
            } else {
                group = nullptr;
            }
            w->setGeometry(r);
        }
        if (auto* label = qobject_cast<QLabel*>(w)) FitFontToBox(label);
        w->setVisible(!c.hidden());
        previous = w;
    }
    const QSize size(DluToPixelsX(dialog.w), DluToPixelsY(dialog.h));
    client->setFixedSize(size);
    return size;
}

void BuildMenuBar(QMenuBar* bar, std::span<const MenuTemplate> menus, QAction* before, Controls* table)
{
    for (const MenuTemplate& m : menus) {
        auto* menu = new QMenu(QString::fromUtf8(m.title), bar);
        if (before)
            bar->insertMenu(before, menu);
        else
            bar->addMenu(menu);
        for (const MenuItemTemplate& item : m.items) {
            if (!item.text) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(QString::fromUtf8(item.text));
            action->setObjectName(QString::number(item.command));
            if (table) table->Add(item.command, action);
            action->setCheckable(item.checkable);
            if (item.keys)
                action->setShortcut(QKeySequence(QString::fromLatin1(item.keys), QKeySequence::PortableText));
        }
    }
}

QAction* FindAction(const QWidget* root, int command)
{
    return root ? root->findChild<QAction*>(QString::number(command)) : nullptr;
}

// At global scope: the macro declares the resource's initialiser there.
static void InitIconResource()
{
    // The icon lives in a static library, whose resources must be pulled in.
    Q_INIT_RESOURCE(vizo_icons);
}

QIcon AppIcon()
{
    static const bool loaded = (InitIconResource(), true);
    (void)loaded;
    // The drawing comes rendered in each size a window system asks for, as
    // PNGs, read by Qt's own reader (one that guesses the format, as QIcon's
    // addFile does, first asks every image plugin, which loads them all),
    // and only once the icon is drawn: a window system that shows no icon
    // never reads them.
    static constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256};
    QList<QSize> sizes;
    for (const int size : kSizes) sizes << QSize(size, size);
    return DeferredIcon(
        [] {
            QIcon icon;
            for (const int size : kSizes) {
                QImageReader reader(QStringLiteral(":/vizo/icon-%1.png").arg(size), "png");
                reader.setAutoDetectImageFormat(false);
                const QImage image = reader.read();
                if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
            }
            return icon;
        },
        sizes);
}
