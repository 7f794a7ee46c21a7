#pragma once
// Building a dialog's widgets from its template, and holding them by id as
// they are made (Controls), which is how a dialog reaches them. Every
// control's objectName is also its id in decimal, every menu command's
// action likewise, for tests and tools that hold no table (FindControl).

#include "resources/dialog_template.h"

#include <QAction>
#include <QIcon>
#include <QString>
#include <QWidget>

#include <span>
#include <unordered_map>
#include <vector>

class QComboBox;
class QLabel;
class QMenuBar;

// A dialog's controls and menu commands by id, held as BuildControls and
// BuildMenuBar make them.
class Controls {
public:
    // A control without an id (IDC_STATIC) is only kept in order.
    void Add(int id, QWidget* control);
    void Add(int command, QAction* action);
    // Puts another widget in the place of the id's control (which the caller
    // deletes).
    void Replace(int id, QWidget* control);
    // The control of the id as a T; nullptr when there is none or it is of
    // another kind.
    template <typename T = QWidget> T* Get(int id) const
    {
        const auto found = byId.find(id);
        return found == byId.end() ? nullptr : qobject_cast<T*>(found->second);
    }
    QAction* Action(int command) const;
    // The id of one of the controls, IDC_STATIC (-1) for any other object.
    int IdOf(const QObject* control) const;
    // Every control made, in the template's order, with an id or without.
    const std::vector<QWidget*>& All() const { return all; }

private:
    std::unordered_map<int, QWidget*> byId;
    std::unordered_map<const QObject*, int> ids;
    std::unordered_map<int, QAction*> actions;
    std::vector<QWidget*> all;
};

// Searches the widget tree by name: for tests and tools; a dialog holds its
// controls in a Controls table.
template <typename T> T* FindControl(const QWidget* root, int id)
{
    return root ? root->findChild<T*>(QString::number(id)) : nullptr;
}

// The id of a control or action, IDC_STATIC (-1) when it has none.
int ControlId(const QObject* object);

// Creates the template's controls as children of client, at their pixel
// rectangles; hidden controls are created hidden. Up-downs take the edit
// before them as their buddy. The controls that follow a group box and lie
// inside it are its children, at the same place in the client. Returns the
// client size in pixels. Each control goes into the table, when given.
QSize BuildControls(QWidget* client, const DialogTemplate& dialog, Controls* table = nullptr);

// Adds the menus with one action per command, at the end of the bar or
// before the menu of the action before; each with its template's shortcut.
// Each command's action goes into the table, when given.
void BuildMenuBar(QMenuBar* bar, std::span<const MenuTemplate> menus, QAction* before = nullptr,
                  Controls* table = nullptr);

// Searches the widget tree by name, as FindControl.
QAction* FindAction(const QWidget* root, int command);

// Same font everywhere, sized so that text fits the dialog-unit grid.
QFont DialogFont();

// A text that the template's box cannot hold in the dialog font is set a
// pixel or two smaller instead of being cut off, down to a size that still
// reads well; the box itself never moves. For a label, its text; for a list,
// its longest entry.
void FitFontToBox(QLabel* label);
void FitFontToEntries(QComboBox* combo);

// The application icon (resource 128).
QIcon AppIcon();
