#pragma once
// The string table: every text of the program that has an id of its own
// (the slope, auto-on and column-name entries are the settings model's tables),
// plus the few fixed texts the window builds its titles and messages from.

#include <span>

struct StringEntry {
    int id;
    const char* text;
};

enum StringId : int {
    IDS_ABOUTBOX = 101,
    IDS_SAVE_SETTINGS = 102,
    IDS_TITLE_FILE_CONNECTED = 103,
    IDS_TITLE_FILE_DISCONNECTED = 104,
    IDS_AUTO_ON_INACTIVE = 105,  // 105..107: auto-on texts, values 0..2
    IDS_SLOPE_6 = 108,           // 108..113: slope texts, codes 1..6
    IDS_COLUMN_SETUP = 114,      // 114..119: column names, indexes 0..5
    IDS_LABEL_VOLUME = 120,
    IDS_LABEL_LOWPASS_FREQ = 121,
    IDS_LABEL_LOWPASS_SLOPE = 122,
    IDS_LABEL_SUBSONIC_FREQ = 123,
    IDS_LABEL_SUBSONIC_SLOPE = 124,
    IDS_LABEL_PHASE = 125,
    IDS_LABEL_POLARITY = 126,
    IDS_LABEL_CONTOUR_FREQ = 127,
    IDS_LABEL_CONTOUR_LEVEL = 128,
    IDS_LABEL_THEATER_MUSIC = 129,
    IDS_LABEL_AUTO_ON = 130,
    IDS_NEXT = 131,
    IDS_STATUS_SYNCING = 132,  // 132..142: device status codes 0..8, then "Unknown"
    IDS_STATUS_SYNCED = 133,
    IDS_STATUS_AUTO_EQ = 138,
    IDS_STATUS_UNKNOWN = 142,
    IDS_TRYING_TO_CONNECT = 143,
    IDS_CONNECTED_NOT_SYNCED = 144,
    IDS_DISCONNECTED = 145,
    IDS_SETTINGS_TO_LOAD = 146,
    IDS_SETTINGS_TO_SAVE = 147,
    IDS_MUTE = 148,
    IDS_UNMUTE = 149,
    IDS_RESTORE_DEFAULTS = 150,
    IDS_STATUS_SELF_EQ = 151,
    IDS_CONNECTION_FAILED = 152,
    IDS_LABEL_NIGHT_MODE = 1153,
    IDS_INVERT = 1154,
    IDS_PREVIOUS = 1155,
};

// Every numbered entry, in ascending id order.
std::span<const StringEntry> StringTable();

// The text of entry id, or an empty text when the table has no such entry.
const char* StringText(int id);

// Fixed texts that have no id.
namespace Texts {
inline constexpr const char* kAppTitle = "Korrivan QS+ Setup";  // the title of message boxes
inline constexpr const char* kTitleUntitled = "Untitled";
inline constexpr const char* kTitleSeparator = " - ";
inline constexpr const char* kTitleConnected = "Korrivan Quellstone VIZO Setup (Connected)";
inline constexpr const char* kTitleDisconnected = "Korrivan Quellstone VIZO Setup (Disconnected)";
inline constexpr const char* kModelPrefix = "Model : ";
inline constexpr const char* kSerialPrefix = "Serial Number : ";
inline constexpr const char* kStart = "Start";
inline constexpr const char* kErrorWaiting = "Error, waiting for communication to finish from DSP";
inline constexpr const char* kErrorBusy = "Error, Busy";
inline constexpr const char* kCantOpenFile = "Can't open file";
inline constexpr const char* kCantCreateFile = "Can't create file to write";
inline constexpr const char* kEnterInteger = "Please enter an integer.";
inline constexpr const char* kEnterNumber = "Please enter a number.";
}  // namespace Texts
