#pragma once
// Control ids of the presets dialog (template 130). The grid's ids come in
// rows of six, indexed by column: 0 "Setup", 1..5 the presets. The numbers
// are the dialog's own; several of them name other controls in the main
// window.

#include "model/settings_field.h"

#include <array>

namespace PresetsIds {

using Row = std::array<int, 6>;

// Numeric cells: an edit and the spin attached to it.
inline constexpr Row kVolume = {1104, 1102, 1100, 1098, 1096, 1094};
inline constexpr Row kVolumeSpin = {1105, 1103, 1101, 1099, 1097, 1095};
inline constexpr Row kLowPass = {1002, 1028, 1041, 1054, 1067, 1080};
inline constexpr Row kLowPassSpin = {1003, 1029, 1042, 1055, 1068, 1081};
inline constexpr Row kSubsonic = {1005, 1031, 1044, 1057, 1070, 1083};
inline constexpr Row kSubsonicSpin = {1006, 1032, 1045, 1058, 1071, 1084};
inline constexpr Row kPhase = {1010, 1034, 1047, 1060, 1073, 1086};
inline constexpr Row kPhaseSpin = {1011, 1035, 1048, 1061, 1074, 1087};
// The Setup column's contour and theater/music cells exist but are hidden.
inline constexpr Row kContourFreq = {1014, 1039, 1052, 1065, 1078, 1091};
inline constexpr Row kContourFreqSpin = {1015, 1040, 1053, 1066, 1079, 1092};
inline constexpr Row kContourLevel = {1012, 1036, 1049, 1062, 1075, 1088};
inline constexpr Row kContourLevelSpin = {1013, 1037, 1050, 1063, 1076, 1089};
inline constexpr Row kTheaterMusic = {1017, 1019, 1021, 1023, 1025, 1027};
inline constexpr Row kTheaterMusicSpin = {1018, 1020, 1022, 1024, 1026, 1108};

// Slope lists.
inline constexpr Row kLowPassSlope = {1004, 1030, 1043, 1056, 1069, 1082};
inline constexpr Row kSubsonicSlope = {1007, 1033, 1046, 1059, 1072, 1085};

// Polarity: the sign ("+" or "-") and its Invert button.
inline constexpr Row kSign = {1131, 1115, 1116, 1117, 1118, 1119};
inline constexpr Row kInvert = {1132, 1121, 1122, 1123, 1124, 1126};

// Volume trackbars, in the template but never shown.
inline constexpr Row kTrackbar = {1008, 1038, 1051, 1064, 1077, 1090};

// Column headings, "Setup" to "5 - Games".
inline constexpr Row kHeading = {1138, 1139, 1140, 1141, 1142, 1143};

// The device-wide values.
inline constexpr int kAutoOn = 1009;
inline constexpr int kNightMode = 1016;
inline constexpr int kNightModeSpin = 1093;

// Row labels.
inline constexpr int kLabelVolume = 1144;
inline constexpr int kLabelLowPass = 1145;
inline constexpr int kLabelLowPassSlope = 1146;
inline constexpr int kLabelSubsonic = 1147;
inline constexpr int kLabelPhase = 1148;
inline constexpr int kLabelContourFreq = 1149;
inline constexpr int kLabelContourLevel = 1150;
inline constexpr int kLabelTheaterMusic = 1151;
inline constexpr int kLabelAutoOn = 1152;
inline constexpr int kLabelNightMode = 1153;
inline constexpr int kLabelSubsonicSlope = 1154;
inline constexpr int kLabelPolarity = 1155;

// The grid's controls of each field it edits (the field table's grid
// fields), in the order the grid takes the edits' values. A device-wide
// field has its controls in column 0 only. Every grid field has its row; a
// test says so.
struct GridFieldControls {
    SettingsField field;
    Row controls;  // the edits, the lists, or the Invert buttons
    Row spins;     // the edits' up-downs, or zeros
    int label;     // the row's label
};
inline constexpr GridFieldControls kGridFieldControls[] = {
    {SettingsField::Volume, kVolume, kVolumeSpin, kLabelVolume},
    {SettingsField::LowPassFrequency, kLowPass, kLowPassSpin, kLabelLowPass},
    {SettingsField::LowPassSlope, kLowPassSlope, {}, kLabelLowPassSlope},
    {SettingsField::SubsonicFrequency, kSubsonic, kSubsonicSpin, kLabelSubsonic},
    {SettingsField::SubsonicSlope, kSubsonicSlope, {}, kLabelSubsonicSlope},
    {SettingsField::Phase, kPhase, kPhaseSpin, kLabelPhase},
    {SettingsField::Polarity, kInvert, {}, kLabelPolarity},
    {SettingsField::ContourFrequency, kContourFreq, kContourFreqSpin, kLabelContourFreq},
    {SettingsField::ContourLevel, kContourLevel, kContourLevelSpin, kLabelContourLevel},
    {SettingsField::TheaterMusic, kTheaterMusic, kTheaterMusicSpin, kLabelTheaterMusic},
    {SettingsField::AutoOn, {kAutoOn}, {}, kLabelAutoOn},
    {SettingsField::NightMode, {kNightMode}, {kNightModeSpin}, kLabelNightMode},
};

// The row of a field, or nullptr when the grid has no controls for it.
constexpr const GridFieldControls* GridControls(SettingsField field)
{
    for (const GridFieldControls& c : kGridFieldControls)
        if (c.field == field) return &c;
    return nullptr;
}

}  // namespace PresetsIds
