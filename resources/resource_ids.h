#pragma once
// Numeric ids of the window's resources: dialogs, menu, icon, commands and
// controls. The numbers are the program's own and appear as object names.

#include "model/settings_field.h"

// Templates and other resources.
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_KORRIVAN_DIALOG = 102;
inline constexpr int IDR_MAINFRAME = 128;  // application icon
inline constexpr int IDR_MENU = 129;
inline constexpr int IDD_PRESETS = 130;

// Standard dialog buttons.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// Menu commands.
inline constexpr int ID_FILE_OPEN = 57601;
inline constexpr int ID_FILE_SAVE = 57603;
inline constexpr int ID_FILE_SAVE_AS = 32778;
inline constexpr int ID_FILE_EXIT = 32780;
inline constexpr int ID_FILE_RESTORE_UNIT_BACKUP = 32818;  // added to the File menu
inline constexpr int ID_QSPLUS_RECONNECT = 32779;
inline constexpr int ID_QSPLUS_SAVE_TO_DEVICE = 32782;
inline constexpr int ID_QSPLUS_RESTORE_DEFAULTS = 32783;
inline constexpr int ID_HELP_ABOUT = 32773;
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int IDM_ABOUTBOX = 16;  // system-menu command
// Commands of the menus added to menu 129.
inline constexpr int ID_EQ_FIT_TO_TARGET = 32816;
inline constexpr int ID_VIEW_PREDICTED_RESPONSE = 32817;
// "View > Compare Columns": a submenu of the six columns, each checkable.
inline constexpr int ID_VIEW_COMPARE_COLUMNS = 32819;
inline constexpr int ID_VIEW_COMPARE_COLUMN_FIRST = 32820;  // + the column, 0..5
// The "Edit" menu, after "File": the framework's own undo and redo commands.
inline constexpr int ID_EDIT_UNDO = 57643;
inline constexpr int ID_EDIT_REDO = 57644;

// Controls of the main window.
inline constexpr int IDC_NEXT = 1000;
inline constexpr int IDC_CONNECT = 1001;
inline constexpr int IDC_START = 1002;
inline constexpr int IDC_GET = 1003;
inline constexpr int IDC_SAVE_TO_DEVICE = 1004;
inline constexpr int IDC_LOWPASS_FREQ = 1005;
inline constexpr int IDC_LOWPASS_FREQ_SPIN = 1006;
inline constexpr int IDC_LOWPASS_SLOPE = 1007;
inline constexpr int IDC_SUBSONIC_FREQ = 1008;
inline constexpr int IDC_SUBSONIC_FREQ_SPIN = 1009;
inline constexpr int IDC_SUBSONIC_SLOPE = 1010;
inline constexpr int IDC_PHASE = 1011;
inline constexpr int IDC_PHASE_SPIN = 1012;
inline constexpr int IDC_CONTOUR_LEVEL = 1013;
inline constexpr int IDC_CONTOUR_LEVEL_SPIN = 1014;
inline constexpr int IDC_VOLUME_SLIDER = 1015;
inline constexpr int IDC_CONTOUR_FREQ = 1016;
inline constexpr int IDC_CONTOUR_FREQ_SPIN = 1017;
inline constexpr int IDC_MODEL = 1020;
inline constexpr int IDC_SERIAL = 1021;
inline constexpr int IDC_GRAPH = 1022;
inline constexpr int IDC_PLOT = 1023;
inline constexpr int IDC_EQ_FREQ_SPIN = 1031;
inline constexpr int IDC_EQ_Q_SPIN = 1032;
inline constexpr int IDC_EQ_LEVEL_SPIN = 1033;
inline constexpr int IDC_EQ_FREQ = 1034;
inline constexpr int IDC_EQ_Q = 1035;
inline constexpr int IDC_EQ_LEVEL = 1036;
inline constexpr int IDC_EQ_NUMBER = 1038;
inline constexpr int IDC_THEATER_MUSIC_SPIN = 1039;
inline constexpr int IDC_SIGNAL = 1040;
inline constexpr int IDC_PRESET = 1041;
inline constexpr int IDC_POLARITY_SIGN = 1114;
inline constexpr int IDC_INVERT = 1120;
inline constexpr int IDC_THEATER_MUSIC = 1130;
inline constexpr int IDC_LABEL_CONTOUR_LEVEL = 1134;
inline constexpr int IDC_LABEL_CONTOUR_FREQ = 1135;
inline constexpr int IDC_LABEL_THEATER_MUSIC = 1136;
inline constexpr int IDC_EQ_RESET = 1137;
inline constexpr int IDC_LABEL_PRESET = 1156;
inline constexpr int IDC_LABEL_VOLUME = 1157;
inline constexpr int IDC_LABEL_LOWPASS_FREQ = 1158;
inline constexpr int IDC_LABEL_LOWPASS_SLOPE = 1159;
inline constexpr int IDC_LABEL_SUBSONIC_FREQ = 1160;
inline constexpr int IDC_LABEL_SUBSONIC_SLOPE = 1161;
inline constexpr int IDC_LABEL_PHASE = 1162;
inline constexpr int IDC_LABEL_POLARITY = 1163;
inline constexpr int IDC_VOLUME = 1164;
inline constexpr int IDC_VOLUME_SPIN = 1165;
inline constexpr int IDC_EQ_MODE_MANUAL = 1178;
inline constexpr int IDC_EQ_MODE_AUTO = 1179;
inline constexpr int IDC_EQ_MODE_SELF = 1180;
inline constexpr int IDC_VALID_DATA = 1182;
inline constexpr int IDC_STATUS = 1184;
inline constexpr int IDC_SAVE_AND_EXIT = 1185;
inline constexpr int IDC_EXIT_WITHOUT_SAVING = 1186;
inline constexpr int IDC_HELP_BUTTON = 1187;
inline constexpr int IDC_MUTE = 1188;
inline constexpr int IDC_SAVE_TO_FILE = 1189;

// The main window's controls of each setting of the column shown, by the
// field they edit (model/settings_field.h), in the order the window takes
// the edits' values (a refused text stops the rest). Every per-column field
// the window edits has its row; a test says so.
struct FieldControls {
    SettingsField field;
    int control;   // the edit, the list, or the Invert button
    int spin;      // the edit's up-down; 0 for none
    int label;     // the label beside it
    int sign = 0;  // beside the Invert button: the polarity's sign
};
inline constexpr FieldControls kMainFieldControls[] = {
    {SettingsField::LowPassFrequency, IDC_LOWPASS_FREQ, IDC_LOWPASS_FREQ_SPIN, IDC_LABEL_LOWPASS_FREQ},
    {SettingsField::SubsonicFrequency, IDC_SUBSONIC_FREQ, IDC_SUBSONIC_FREQ_SPIN, IDC_LABEL_SUBSONIC_FREQ},
    {SettingsField::Phase, IDC_PHASE, IDC_PHASE_SPIN, IDC_LABEL_PHASE},
    {SettingsField::ContourFrequency, IDC_CONTOUR_FREQ, IDC_CONTOUR_FREQ_SPIN, IDC_LABEL_CONTOUR_FREQ},
    {SettingsField::TheaterMusic, IDC_THEATER_MUSIC, IDC_THEATER_MUSIC_SPIN, IDC_LABEL_THEATER_MUSIC},
    {SettingsField::ContourLevel, IDC_CONTOUR_LEVEL, IDC_CONTOUR_LEVEL_SPIN, IDC_LABEL_CONTOUR_LEVEL},
    {SettingsField::Volume, IDC_VOLUME, IDC_VOLUME_SPIN, IDC_LABEL_VOLUME},
    {SettingsField::LowPassSlope, IDC_LOWPASS_SLOPE, 0, IDC_LABEL_LOWPASS_SLOPE},
    {SettingsField::SubsonicSlope, IDC_SUBSONIC_SLOPE, 0, IDC_LABEL_SUBSONIC_SLOPE},
    {SettingsField::Polarity, IDC_INVERT, 0, IDC_LABEL_POLARITY, IDC_POLARITY_SIGN},
};

// The row of a field, or nullptr when the window has no controls for it.
constexpr const FieldControls* MainFieldControls(SettingsField field)
{
    for (const FieldControls& c : kMainFieldControls)
        if (c.field == field) return &c;
    return nullptr;
}

// Controls of the "Fit to Target" dialog.
inline constexpr int IDC_FIT_TARGET_FLAT = 1300;
inline constexpr int IDC_FIT_TARGET_FILE = 1301;
inline constexpr int IDC_FIT_TARGET_BROWSE = 1302;
inline constexpr int IDC_FIT_TARGET_NAME = 1303;
inline constexpr int IDC_FIT_LOW = 1304;
inline constexpr int IDC_FIT_HIGH = 1305;
inline constexpr int IDC_FIT_BANDS = 1306;
inline constexpr int IDC_FIT_MAX_BOOST = 1307;
inline constexpr int IDC_FIT_CUT_ONLY = 1308;
inline constexpr int IDC_FIT_RESULT = 1309;
inline constexpr int IDC_FIT_GRAPH = 1310;
inline constexpr int IDC_FIT_SEATS = 1311;
inline constexpr int IDC_FIT_SEAT_ADD = 1312;
inline constexpr int IDC_FIT_SEAT_REMOVE = 1313;
inline constexpr int IDC_FIT_SEAT_WEIGHT = 1314;

// A control without an id of its own (captions, scale labels, frames).
inline constexpr int IDC_STATIC = -1;
