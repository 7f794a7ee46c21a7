#pragma once
// Building a dialog's widgets from its template, and finding them again by
// id: every control's objectName is its id in decimal, every menu command's
// action likewise.

#include "resources/dialog_template.h"

#include <QAction>
#include <QIcon>
#include <QString>
#include <QWidget>

#include <span>

class QComboBox;
class QLabel;
class QMenuBar;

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
// client size in pixels.
QSize BuildControls(QWidget* client, const DialogTemplate& dialog);

// Adds the menus with one action per command, at the end of the bar or
// before the menu of the action before; each with its template's shortcut.
void BuildMenuBar(QMenuBar* bar, std::span<const MenuTemplate> menus, QAction* before = nullptr);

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
