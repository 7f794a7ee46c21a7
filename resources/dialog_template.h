#pragma once
// Dialog templates and menus as data: each control with its id, kind, initial
// text and rectangle in dialog units. The platform layer builds widgets from
// them; nothing here depends on a GUI toolkit.

#include <span>

enum class ControlKind {
    PushButton,
    Static,       // a text label
    StaticFrame,  // an empty framed area that a graph takes over
    Icon,         // the application icon
    Edit,
    UpDown,         // attaches to the edit just before it, at its right edge
    ComboDropDown,  // combo box with an edit field of its own
    ComboDropList,  // combo box that only offers its list
    Slider,
    Radio,
    GroupBox,
    HorizontalRule,  // a sunken line across the dialog
};

// Style bits of a control.
enum ControlStyle : unsigned {
    kVisible = 0,
    kHidden = 1u << 0,       // created without the visible style
    kSorted = 1u << 1,       // combo box keeps its items sorted
    kGroupStart = 1u << 2,   // first radio button of a group
    kAlignRight = 1u << 3,   // text of a static, right-aligned
    kAlignCenter = 1u << 4,  // text of a static, centred
    kWordWrap = 1u << 5,     // text of a static may wrap to a second line
};

struct ControlTemplate {
    int id;  // IDC_STATIC (-1) for controls without an id
    ControlKind kind;
    const char* text;
    int x, y, w, h;  // dialog units; an up-down only uses w and sits at its buddy's right edge
    unsigned style;

    bool hidden() const { return (style & kHidden) != 0; }
};

struct DialogTemplate {
    int id;
    const char* caption;
    int w, h;  // dialog units
    std::span<const ControlTemplate> controls;
};

// Menu texts mark their underlined letter with '&' (Alt with that letter
// chooses the item of an open menu, or opens a menu from the bar); "&&" is
// a '&' of the text.
struct MenuItemTemplate {
    const char* text;  // nullptr for a separator
    int command;
    bool checkable = false;      // an on/off item with a check mark
    const char* keys = nullptr;  // its shortcut, portable text ("Ctrl+O"), if any
};

struct MenuTemplate {
    const char* title;
    std::span<const MenuItemTemplate> items;
};

// Template 102: the main window.
const DialogTemplate& MainDialogTemplate();
// Template 100: the About box.
const DialogTemplate& AboutDialogTemplate();
// Template 130: the presets dialog.
const DialogTemplate& PresetsDialogTemplate();
// Menu 129: the main window's menu bar, menu by menu.
std::span<const MenuTemplate> MainMenuTemplate();
// The menus the window adds to menu 129, before its "Help" menu.
std::span<const MenuTemplate> AddedMenuTemplate();
// The "Edit" menu the window adds to menu 129 after its "File" menu.
std::span<const MenuTemplate> EditMenuTemplate();

// The control with the given id, or nullptr.
const ControlTemplate* FindControlTemplate(const DialogTemplate& dialog, int id);
