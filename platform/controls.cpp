#include "platform/controls.h"

#include "platform/dialog_units.h"
#include "platform/up_down.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

int ControlId(const QObject* object) {
    bool ok = false;
    const int id = object ? object->objectName().toInt(&ok) : 0;
    return ok ? id : -1;
}

QFont DialogFont() {
    // The dialog-unit grid assumes an average character 6 pixels wide and
    // 13 pixels high; an Arial-metric face at 11 pixels matches it.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

namespace {

Qt::Alignment StaticAlignment(unsigned style) {
    Qt::Alignment horizontal = Qt::AlignLeft;
    if (style & kAlignRight) horizontal = Qt::AlignRight;
    if (style & kAlignCenter) horizontal = Qt::AlignHCenter;
    return horizontal | ((style & kWordWrap) ? Qt::AlignVCenter : Qt::AlignTop);
}

QWidget* CreateControl(QWidget* client, const ControlTemplate& c, QWidget* previous) {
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
        return combo;
    }
    case ControlKind::Slider: {
        auto* slider = new QSlider(Qt::Horizontal, client);
        return slider;
    }
    case ControlKind::Radio:
        return new QRadioButton(text, client);
    case ControlKind::GroupBox:
        return new QGroupBox(text, client);
    }
    return nullptr;
}

// A combo's template height includes its drop-down list; on screen it is
// one line high.
constexpr int kComboHeightDlu = 13;

}  // namespace

QSize BuildControls(QWidget* client, const DialogTemplate& dialog) {
    client->setFont(DialogFont());
    QWidget* previous = nullptr;
    for (const ControlTemplate& c : dialog.controls) {
        QWidget* w = CreateControl(client, c, previous);
        if (!w) continue;
        if (c.id != -1) w->setObjectName(QString::number(c.id));
        if (c.kind != ControlKind::UpDown) {
            const bool combo = c.kind == ControlKind::ComboDropDown || c.kind == ControlKind::ComboDropList;
            w->setGeometry(DluToPixels(c.x, c.y, c.w, combo ? kComboHeightDlu : c.h));
        }
        w->setVisible(!c.hidden());
        previous = w;
    }
    const QSize size(DluToPixelsX(dialog.w), DluToPixelsY(dialog.h));
    client->setFixedSize(size);
    return size;
}

void BuildMenuBar(QMenuBar* bar, std::span<const MenuTemplate> menus, QAction* before) {
    for (const MenuTemplate& m : menus) {
        auto* menu = new QMenu(QString::fromUtf8(m.title), bar);
        if (before) bar->insertMenu(before, menu);
        else bar->addMenu(menu);
        for (const MenuItemTemplate& item : m.items) {
            if (!item.text) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(QString::fromUtf8(item.text));
            action->setObjectName(QString::number(item.command));
            action->setCheckable(item.checkable);
        }
    }
}

QAction* FindAction(const QWidget* root, int command) {
    return root ? root->findChild<QAction*>(QString::number(command)) : nullptr;
}

// At global scope: the macro declares the resource's initialiser there.
static void InitIconResource() {
    // The icon lives in a static library, whose resources must be pulled in.
    Q_INIT_RESOURCE(vizo_icons);
}

QIcon AppIcon() {
    static const bool loaded = (InitIconResource(), true);
    (void)loaded;
    return QIcon(QStringLiteral(":/vizo/icon.svg"));
}
