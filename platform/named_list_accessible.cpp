/*
 * Gives combo boxes marked with a dynamic property an accessible interface whose name is their
 * accessible name and whose value is the entry shown. NameListForAssistiveTechnology marks a box
 * and installs a factory once; Qt asks the factory when it builds an object's interface, and the
 * factory answers only for marked combo boxes.
 */
#include "platform/named_list_accessible.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>

namespace {

constexpr const char* kNamedList = "vizoNamedList";

class NamedListAccessible : public QAccessibleWidget {
public:
    explicit NamedListAccessible(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: {
            const QString name = List()->accessibleName();
            // Without an accessible name set, the shown entry stands in as the name.
            return name.isEmpty() ? List()->currentText() : name;
        }
        case QAccessible::Value: return List()->currentText();
        default: return QAccessibleWidget::text(t);
        }
    }

    // The list it drops down, and an editable list's own field.
    int childCount() const override { return List()->lineEdit() ? 2 : 1; }
    // Index 0 is the drop-down view and 1 the line edit, which exists only when the list is
    // editable; any other index gives null.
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
        // Expanded only while the drop-down view is visible.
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

private:
    QComboBox* List() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* NamedListFactory(const QString&, QObject* object)
{
    auto* combo = qobject_cast<QComboBox*>(object);
    // A null return leaves the object to other factories and to Qt's own interfaces.
    if (combo && combo->property(kNamedList).toBool()) return new NamedListAccessible(combo);
    return nullptr;
}

}  // namespace

void NameListForAssistiveTechnology(QComboBox* combo)
{
    // The static's initializer runs once, so the factory is installed on the first call only.
    static const bool installed = (QAccessible::installFactory(NamedListFactory), true);
    (void)installed;
    combo->setProperty(kNamedList, true);
}
