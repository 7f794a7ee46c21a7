/*
 * Holds the control lists of the main window and the About box, and the main window's menus, as
 * constexpr tables with static storage in an anonymous namespace, and hands them out only through
 * the accessors declared in dialog_template.h. Each control gives its id, kind, initial text,
 * rectangle in dialog units and style bits. The platform layer reads these to build widgets, so
 * the order of kMainControls is also the tab order and stacking order. The menus come in three
 * groups: the bar's own menus, the ones added before Help, and the Edit menu added after File.
 * FindControlTemplate looks a control up in any of these dialogs by id.
 */
#include "resources/dialog_template.h"
#include "resources/resource_ids.h"

#include <array>

namespace {

using K = ControlKind;

// The order is the tab order and, for overlapping controls, the stacking
// order: the group box comes before the radio buttons it frames.
constexpr std::array kMainControls = {
    ControlTemplate{IDOK, K::PushButton, "OK", 180, 380, 50, 16, kHidden},
    ControlTemplate{IDCANCEL, K::PushButton, "Cancel", 234, 380, 50, 16, kHidden},
    ControlTemplate{IDC_HELP_BUTTON, K::PushButton, "&Help", 12, 387, 50, 14, kHidden},
    ControlTemplate{IDC_GRAPH, K::StaticFrame, "", 30, 14, 386, 162, kVisible},
    ControlTemplate{IDC_PLOT, K::StaticFrame, "", 30, 192, 386, 132, kVisible},
    ControlTemplate{IDC_NEXT, K::PushButton, "Next ...", 520, 10, 50, 14, kVisible},
    ControlTemplate{IDC_CONNECT, K::PushButton, "Connect", 60, 380, 50, 14, kHidden},
    ControlTemplate{IDC_GET, K::PushButton, "Get ", 115, 380, 50, 14, kHidden},
    ControlTemplate{IDC_MODEL, K::Static, "Model :", 36, 6, 132, 8, kVisible},
    ControlTemplate{IDC_SERIAL, K::Static, "Serial :", 270, 6, 138, 8, kVisible},
    ControlTemplate{IDC_SIGNAL, K::Static, "Signal =-100 dB", 174, 0, 66, 8, kHidden},
    ControlTemplate{IDC_START, K::PushButton, "Start", 498, 310, 67, 14, kVisible},
    ControlTemplate{IDC_SAVE_AND_EXIT, K::PushButton, "Save and Exit", 498, 328, 67, 14, kVisible},
    ControlTemplate{IDC_EXIT_WITHOUT_SAVING, K::PushButton, "Exit without Saving", 498, 345, 67, 14, kVisible},
    ControlTemplate{IDC_SAVE_TO_FILE, K::PushButton, "Save To File", 426, 372, 67, 14, kVisible},
    ControlTemplate{IDC_SAVE_TO_DEVICE, K::PushButton, "Save to QS+", 498, 372, 67, 14, kVisible},
    ControlTemplate{IDC_VALID_DATA, K::PushButton, "Valid Data", 465, 10, 50, 14, kHidden},
    ControlTemplate{IDC_STATIC, K::Static, "Status :", 450, 390, 28, 8, kVisible},
    ControlTemplate{IDC_STATUS, K::Static, "None", 480, 390, 96, 12, kVisible},

    // EQ band editing under the plot.
    ControlTemplate{IDC_EQ_NUMBER, K::ComboDropDown, "", 66, 340, 48, 48, kSorted},
    ControlTemplate{IDC_EQ_FREQ, K::Edit, "", 134, 340, 40, 14, kVisible},
    ControlTemplate{IDC_EQ_FREQ_SPIN, K::UpDown, "", 0, 0, 10, 14, kVisible},
    ControlTemplate{IDC_EQ_Q, K::Edit, "", 205, 340, 40, 14, kVisible},
    ControlTemplate{IDC_EQ_Q_SPIN, K::UpDown, "", 0, 0, 10, 14, kVisible},
    ControlTemplate{IDC_EQ_LEVEL, K::Edit, "", 276, 340, 40, 14, kVisible},
    ControlTemplate{IDC_EQ_LEVEL_SPIN, K::UpDown, "", 0, 0, 10, 14, kVisible},
    ControlTemplate{IDC_EQ_RESET, K::PushButton, "Reset", 336, 340, 48, 12, kVisible},
    ControlTemplate{IDC_MUTE, K::PushButton, "Mute", 336, 358, 48, 12, kVisible},
    ControlTemplate{IDC_STATIC, K::Static, "EQ Number", 60, 356, 60, 8, kAlignCenter},
    ControlTemplate{IDC_STATIC, K::Static, "Frequency", 130, 356, 48, 8, kAlignCenter},
    ControlTemplate{IDC_STATIC, K::Static, "Q", 205, 356, 40, 8, kAlignCenter},
    ControlTemplate{IDC_STATIC, K::Static, "Level", 276, 356, 40, 8, kAlignCenter},

    // The live-run mode.
    ControlTemplate{IDC_STATIC, K::GroupBox, "EQ ", 432, 300, 141, 66, kVisible},
    ControlTemplate{IDC_EQ_MODE_MANUAL, K::Radio, "Manual", 441, 315, 46, 10, kGroupStart},
    ControlTemplate{IDC_EQ_MODE_AUTO, K::Radio, "Auto", 441, 329, 46, 10, kVisible},
    ControlTemplate{IDC_EQ_MODE_SELF, K::Radio, "Self", 441, 344, 46, 10, kVisible},

    // The settings of the current column, each with its label to the left.
    ControlTemplate{IDC_LABEL_PRESET, K::Static, "Preset", 440, 35, 74, 8, kVisible},
    ControlTemplate{IDC_PRESET, K::ComboDropList, "", 516, 34, 53, 44, kVisible},
    ControlTemplate{IDC_LABEL_VOLUME, K::Static, "Volume", 440, 58, 74, 12, kWordWrap},
    ControlTemplate{IDC_VOLUME, K::Edit, "", 516, 58, 53, 12, kVisible},
    ControlTemplate{IDC_VOLUME_SPIN, K::UpDown, "", 0, 0, 10, 12, kVisible},
    ControlTemplate{IDC_VOLUME_SLIDER, K::Slider, "", 286, 380, 18, 12, kHidden},
    ControlTemplate{IDC_LABEL_LOWPASS_FREQ, K::Static, "Low Pass Crossover Frequency", 440, 78, 74, 20, kWordWrap},
    ControlTemplate{IDC_LOWPASS_FREQ, K::Edit, "", 516, 82, 53, 12, kVisible},
    ControlTemplate{IDC_LOWPASS_FREQ_SPIN, K::UpDown, "", 0, 0, 10, 12, kVisible},
    ControlTemplate{IDC_LABEL_LOWPASS_SLOPE, K::Static, "Low Pass Crossover Slope", 440, 102, 74, 20, kWordWrap},
    ControlTemplate{IDC_LOWPASS_SLOPE, K::ComboDropList, "", 516, 106, 53, 44, kVisible},
    ControlTemplate{IDC_LABEL_SUBSONIC_FREQ, K::Static, "Subsonic Frequency", 440, 126, 74, 20, kWordWrap},
    ControlTemplate{IDC_SUBSONIC_FREQ, K::Edit, "", 520, 130, 49, 12, kVisible},
    ControlTemplate{IDC_SUBSONIC_FREQ_SPIN, K::UpDown, "", 0, 0, 10, 12, kVisible},
    ControlTemplate{IDC_LABEL_SUBSONIC_SLOPE, K::Static, "Subsonic Slope", 440, 156, 74, 8, kVisible},
    ControlTemplate{IDC_SUBSONIC_SLOPE, K::ComboDropList, "", 516, 154, 53, 45, kVisible},
    ControlTemplate{IDC_LABEL_PHASE, K::Static, "Phase", 440, 180, 74, 8, kVisible},
    ControlTemplate{IDC_PHASE, K::Edit, "", 516, 178, 53, 12, kVisible},
    ControlTemplate{IDC_PHASE_SPIN, K::UpDown, "", 0, 0, 10, 12, kVisible},
    ControlTemplate{IDC_LABEL_POLARITY, K::Static, "Polarity", 440, 205, 74, 8, kVisible},
    ControlTemplate{IDC_POLARITY_SIGN, K::Static, "+", 523, 205, 12, 12, kVisible},
    ControlTemplate{IDC_INVERT, K::PushButton, "Invert", 538, 201, 30, 14, kVisible},
    ControlTemplate{IDC_LABEL_CONTOUR_FREQ, K::Static, "Contour Frequency", 440, 228, 74, 8, kVisible},
    ControlTemplate{IDC_CONTOUR_FREQ, K::Edit, "", 516, 226, 53, 12, kVisible},
    ControlTemplate{IDC_CONTOUR_FREQ_SPIN, K::UpDown, "", 0, 0, 10, 12, kVisible},
    ControlTemplate{IDC_LABEL_CONTOUR_LEVEL, K::Static, "Contour Level", 440, 252, 74, 8, kVisible},
    ControlTemplate{IDC_CONTOUR_LEVEL, K::Edit, "", 516, 250, 53, 12, kVisible},
    ControlTemplate{IDC_CONTOUR_LEVEL_SPIN, K::UpDown, "", 0, 0, 10, 12, kVisible},
    ControlTemplate{IDC_LABEL_THEATER_MUSIC, K::Static, "Theater/Music", 440, 276, 74, 8, kVisible},
    ControlTemplate{IDC_THEATER_MUSIC, K::Edit, "", 516, 274, 53, 12, kVisible},
    ControlTemplate{IDC_THEATER_MUSIC_SPIN, K::UpDown, "", 0, 0, 10, 12, kVisible},

    // Level scale of the measured-response graph: 87 at its top edge, 62 at
    // its bottom edge, the others at its grid lines.
    ControlTemplate{IDC_STATIC, K::Static, "87", 12, 10, 16, 8, kAlignRight},
    ControlTemplate{IDC_STATIC, K::Static, "83", 12, 36, 16, 8, kAlignRight},
    ControlTemplate{IDC_STATIC, K::Static, "80", 12, 55, 16, 8, kAlignRight},
    ControlTemplate{IDC_STATIC, K::Static, "76", 12, 81, 16, 8, kAlignRight},
    ControlTemplate{IDC_STATIC, K::Static, "73", 12, 101, 16, 8, kAlignRight},
    ControlTemplate{IDC_STATIC, K::Static, "69", 12, 127, 16, 8, kAlignRight},
    ControlTemplate{IDC_STATIC, K::Static, "66", 12, 146, 16, 8, kAlignRight},
    ControlTemplate{IDC_STATIC, K::Static, "62", 12, 168, 16, 8, kAlignRight},
    ControlTemplate{IDC_STATIC, K::Static, "d B", 0, 91, 12, 8, kVisible},

    // Frequency scale between the graphs, each label centred on its grid
    // column (both graphs share the same logarithmic axis).
    ControlTemplate{IDC_STATIC, K::Static, "Freq", 0, 180, 20, 8, kVisible},
    ControlTemplate{IDC_STATIC, K::Static, "15", 22, 180, 16, 8, kAlignCenter},
    ControlTemplate{IDC_STATIC, K::Static, "20", 65, 180, 16, 8, kAlignCenter},
    ControlTemplate{IDC_STATIC, K::Static, "25", 98, 180, 16, 8, kAlignCenter},
    ControlTemplate{IDC_STATIC, K::Static, "32", 135, 180, 16, 8, kAlignCenter},
    ControlTemplate{IDC_STATIC, K::Static, "40", 168, 180, 16, 8, kAlignCenter},
    ControlTemplate{IDC_STATIC, K::Static, "50", 201, 180, 16, 8, kAlignCenter},
    ControlTemplate{IDC_STATIC, K::Static, "63", 236, 180, 16, 8, kAlignCenter},
    ControlTemplate{IDC_STATIC, K::Static, "80", 272, 180, 16, 8, kAlignCenter},
    ControlTemplate{IDC_STATIC, K::Static, "100", 304, 180, 18, 8, kAlignCenter},
    ControlTemplate{IDC_STATIC, K::Static, "125", 337, 180, 18, 8, kAlignCenter},
    ControlTemplate{IDC_STATIC, K::Static, "160", 374, 180, 18, 8, kAlignCenter},
    ControlTemplate{IDC_STATIC, K::Static, "200", 407, 180, 18, 8, kAlignCenter},
    ControlTemplate{IDC_STATIC, K::Static, "Hz", 426, 180, 12, 8, kVisible},

    // dB scale of the EQ plot: one label per eighth of its height, 0 dB on
    // the third line.
    ControlTemplate{IDC_STATIC, K::Static, "+9", 10, 188, 18, 8, kAlignRight},
    ControlTemplate{IDC_STATIC, K::Static, " +6", 10, 204, 18, 8, kAlignRight},
    ControlTemplate{IDC_STATIC, K::Static, " +3", 10, 221, 18, 8, kAlignRight},
    ControlTemplate{IDC_STATIC, K::Static, " 0", 10, 237, 18, 8, kAlignRight},
    ControlTemplate{IDC_STATIC, K::Static, "-3", 10, 254, 18, 8, kAlignRight},
    ControlTemplate{IDC_STATIC, K::Static, "-6", 10, 270, 18, 8, kAlignRight},
    ControlTemplate{IDC_STATIC, K::Static, "-9", 10, 287, 18, 8, kAlignRight},
    ControlTemplate{IDC_STATIC, K::Static, "-12", 10, 303, 18, 8, kAlignRight},
    ControlTemplate{IDC_STATIC, K::Static, "-15", 10, 318, 18, 8, kAlignRight},
};

// The About box has an icon, a text line and an OK button. OK carries kGroupStart in place of
// kVisible, and it is still shown: kVisible is 0, so any style without the kHidden bit means a
// visible control.
constexpr std::array kAboutControls = {
    ControlTemplate{IDC_STATIC, K::Icon, "", 11, 17, 20, 20, kVisible},
    ControlTemplate{IDC_STATIC, K::Static, "Version 1.01", 40, 14, 119, 8, kVisible},
    ControlTemplate{IDOK, K::PushButton, "OK", 178, 7, 50, 16, kGroupStart},
};

// Every menu of the bar and every item of a menu has a letter of its own;
// "EQ" has its "Q", so "QSplus" takes its "S". File's items have the
// shortcuts every program gives them (Exit goes through the exit prompt).
constexpr std::array kFileMenu = {
    MenuItemTemplate{"&Open...", ID_FILE_OPEN, false, "Ctrl+O"},
    MenuItemTemplate{"&Save", ID_FILE_SAVE, false, "Ctrl+S"},
    MenuItemTemplate{"Save &As...", ID_FILE_SAVE_AS, false, "Ctrl+Shift+S"},
    MenuItemTemplate{nullptr, 0},
    MenuItemTemplate{"&Restore Unit Backup...", ID_FILE_RESTORE_UNIT_BACKUP},
    MenuItemTemplate{nullptr, 0},
    MenuItemTemplate{"E&xit", ID_FILE_EXIT, false, "Ctrl+Q"},
};
// The device menu's items give only text and command. The defaults therefore leave them
// uncheckable and without a shortcut, unlike File's Open, Save, Save As and Exit.
constexpr std::array kQsplusMenu = {
    MenuItemTemplate{"&Reconnect", ID_QSPLUS_RECONNECT},
    MenuItemTemplate{"&Save to QS+", ID_QSPLUS_SAVE_TO_DEVICE},
    MenuItemTemplate{"Restore &Defaults", ID_QSPLUS_RESTORE_DEFAULTS},
};
// A menu of one item. The window puts the added menus just before this menu, so it stays last on
// the bar.
constexpr std::array kHelpMenu = {
    MenuItemTemplate{"&About", ID_HELP_ABOUT},
};
// The single EQ item ends in "..." like File's Open and Save As, the items in these tables whose
// text ends that way.
constexpr std::array kEqMenu = {
    MenuItemTemplate{"&Fit to Target...", ID_EQ_FIT_TO_TARGET},
};
// The only item in these tables with checkable set to true. It is an on/off item that shows a
// check mark and has no shortcut.
constexpr std::array kViewMenu = {
    MenuItemTemplate{"&Predicted Response", ID_VIEW_PREDICTED_RESPONSE, true},
};
// The menus AddedMenuTemplate returns, in this order, for the window to insert before Help. "E&Q"
// takes its Q as the underlined letter so that it does not clash with the device menu's letter.
constexpr std::array kAddedMenus = {
    MenuTemplate{"E&Q", kEqMenu},
    MenuTemplate{"&View", kViewMenu},
};
// Undo and Redo carry no keys text here, so any shortcut they get does not come from this table.
constexpr std::array kEditItems = {
    MenuItemTemplate{"&Undo", ID_EDIT_UNDO},
    MenuItemTemplate{"&Redo", ID_EDIT_REDO},
};
// A span of exactly one menu, which the window inserts right after File.
constexpr std::array kEditMenu = {
    MenuTemplate{"&Edit", kEditItems},
};
// The bar as the template defines it: File, the device menu, Help. With Edit inserted after File
// and the added menus before Help, the bar the user sees reads File, Edit, the device menu, EQ,
// View, Help. Each title's underlined letter is distinct: F, S, H, plus E, Q and V.
constexpr std::array kMainMenu = {
    MenuTemplate{"&File", kFileMenu},
    MenuTemplate{"Q&Splus", kQsplusMenu},
    MenuTemplate{"&Help", kHelpMenu},
};

// 582 by 405 dialog units holds every control in the list. The lowest is the hidden Help button at
// y 387 plus height 14, giving 401. The rightmost is the status text at x 480 plus width 96,
// giving 576.
const DialogTemplate kMainDialog{IDD_KORRIVAN_DIALOG, "Korrivan QSplus control", 582, 405, kMainControls};
// 235 by 55 dialog units. The OK button ends at x 178 plus 50, giving 228, which stays inside the
// width.
const DialogTemplate kAboutDialog{IDD_ABOUTBOX, "About Korrivan QS+ Setup", 235, 55, kAboutControls};

}  // namespace

// These accessors return references or spans to the namespace-scope objects. Those objects live
// for the whole program, so callers may keep what they get without copying. Each std::array
// converts implicitly to a std::span of const elements.
const DialogTemplate& MainDialogTemplate() { return kMainDialog; }
const DialogTemplate& AboutDialogTemplate() { return kAboutDialog; }
std::span<const MenuTemplate> MainMenuTemplate() { return kMainMenu; }
std::span<const MenuTemplate> AddedMenuTemplate() { return kAddedMenus; }
std::span<const MenuTemplate> EditMenuTemplate() { return kEditMenu; }

// Returns the first control in list order whose id matches. Every unnamed control shares
// IDC_STATIC, so a lookup for that id is not useful for finding a specific control. Traced through
// the lists, it yields the first of them: the "Status :" label in the main dialog, or the icon in
// the About box.
const ControlTemplate* FindControlTemplate(const DialogTemplate& dialog, int id)
{
    // A linear scan over the span. The lists are short and are not sorted by id, so there is no
    // faster lookup to use.
    for (const ControlTemplate& c : dialog.controls)
        if (c.id == id) return &c;
    // The result is nullptr when no control has the id. For example, searching the About box for
    // IDC_GRAPH finds nothing, because that id only exists in the main dialog's list. Callers must
    // check the result before using it.
    return nullptr;
}
