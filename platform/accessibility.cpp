#include "platform/accessibility.h"

#include "model/value_tables.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace {

constexpr const char* kNamedList = "vizoNamedList";
constexpr const char* kStatusLine = "vizoStatusLine";
// The entry a list showed before its latest change, for the text change
// it announces.
constexpr const char* kShownEntry = "vizoShownEntry";

// A widget whose accessible text is one line it shows, read-only: a list's
// entry, a status line's text. No caret, no selection.
class ShownTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    ShownTextAccessible(QWidget* w, QAccessible::Role role) : QAccessibleWidget(w, role) {}

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        const QString shown = Shown();
        const int from = std::clamp(startOffset, 0, int(shown.size()));
        const int to = endOffset < 0 ? int(shown.size()) : std::clamp(endOffset, from, int(shown.size()));
        return shown.mid(from, to - from);
    }
    int characterCount() const override { return int(Shown().size()); }
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return QString();
    }

    using QAccessibleWidget::text;

protected:
    virtual QString Shown() const = 0;
};

class NamedListAccessible : public ShownTextAccessible {
public:
    explicit NamedListAccessible(QComboBox* combo) : ShownTextAccessible(combo, QAccessible::ComboBox) {}

    using ShownTextAccessible::text;

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: {
            const QString name = List()->accessibleName();
            return name.isEmpty() ? List()->currentText() : name;
        }
        case QAccessible::Value: return List()->currentText();
        default: return QAccessibleWidget::text(t);
        }
    }

    // The list it drops down, and an editable list's own field.
    int childCount() const override { return List()->lineEdit() ? 2 : 1; }
    QAccessibleInterface* child(int index) const override
    {
        if (index == 0) return QAccessible::queryAccessibleInterface(List()->view());
        if (index == 1 && List()->lineEdit()) return QAccessible::queryAccessibleInterface(List()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child) return -1;
        if (child->object() == List()->view()) return 0;
        if (List()->lineEdit() && child->object() == List()->lineEdit()) return 1;
        return -1;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = List()->view()->isVisible();
        s.editable = List()->isEditable();
        return s;
    }

    QStringList actionNames() const override
    {
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override
    {
        if (action == showMenuAction())
            List()->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }

protected:
    QString Shown() const override { return List()->currentText(); }

private:
    QComboBox* List() const { return static_cast<QComboBox*>(widget()); }
};

class StatusLineAccessible : public ShownTextAccessible {
public:
    explicit StatusLineAccessible(QLabel* label) : ShownTextAccessible(label, QAccessible::StatusBar) {}

    using ShownTextAccessible::text;

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
        case QAccessible::Value: return Label()->text();
        default: return QAccessibleWidget::text(t);
        }
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        return s;
    }

protected:
    QString Shown() const override { return Label()->text(); }

private:
    QLabel* Label() const { return static_cast<QLabel*>(widget()); }
};

QAccessibleInterface* Factory(const QString&, QObject* object)
{
    if (auto* combo = qobject_cast<QComboBox*>(object); combo && combo->property(kNamedList).toBool())
        return new NamedListAccessible(combo);
    if (auto* label = qobject_cast<QLabel*>(object); label && label->property(kStatusLine).toBool())
        return new StatusLineAccessible(label);
    return nullptr;
}

// Installs the factory on first use, and has the widget, now marked, answer
// through it: an interface Qt made for it before (a label announces its
// first text as it is built) is dropped, and the next query makes ours.
void UseOurInterface(QWidget* widget)
{
    static const bool installed = (QAccessible::installFactory(Factory), true);
    (void)installed;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    if (iface && !dynamic_cast<ShownTextAccessible*>(iface))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

void AnnounceText(QObject* object, const QString& before, const QString& now)
{
    if (before == now) return;
    QAccessibleTextUpdateEvent event(object, 0, before, now);
    QAccessible::updateAccessibility(&event);
}

// The entry shown is the one selected in the list the box drops down, as
// when that list is open, so that a reader finds it among the entries. The
// list's current entry stays: moving it would tell a reader that the focus
// went into a list that is closed.
void SelectShownEntry(QComboBox* combo)
{
    QAbstractItemView* view = combo->view();
    QItemSelectionModel* selection = view ? view->selectionModel() : nullptr;
    if (!selection) return;
    const QModelIndex entry =
        combo->model()->index(combo->currentIndex(), combo->modelColumn(), combo->rootModelIndex());
    if (entry.isValid())
        selection->select(entry, QItemSelectionModel::ClearAndSelect);
    else
        selection->clearSelection();
}

}  // namespace

void NameListForAssistiveTechnology(QComboBox* combo)
{
    combo->setProperty(kNamedList, true);
    UseOurInterface(combo);
    combo->setProperty(kShownEntry, combo->currentText());
    SelectShownEntry(combo);
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [combo] {
        SelectShownEntry(combo);
        const QString before = combo->property(kShownEntry).toString();
        combo->setProperty(kShownEntry, combo->currentText());
        AnnounceText(combo, before, combo->currentText());
    });
}

void ShowAsStatusForAssistiveTechnology(QLabel* label, const QString& what)
{
    label->setProperty(kStatusLine, true);
    UseOurInterface(label);
    label->setAccessibleDescription(what);
}

void SetStatusText(QLabel* label, const QString& text)
{
    const QString before = label->text();
    // The label announces its new name itself.
    label->setText(text);
    AnnounceText(label, before, text);
}

QString InvertDescription(int polarity)
{
    const std::string_view sign = PolarityText(polarity);
    return QStringLiteral("now ") + QString::fromUtf8(sign.data(), qsizetype(sign.size()));
}
