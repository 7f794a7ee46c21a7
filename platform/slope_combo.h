#pragma once
// Filling a slope combo box: the slope texts with their index as item data,
// six for a low-pass slope, four for a subsonic slope, and the item of the
// stored code selected (none when the code names an item the box lacks).

class QComboBox;

// Codes outside 1..6 select the first item.
void FillSlopeCombo(QComboBox* combo, int code, bool subsonic);
// Selects item code - 1 of a filled slope combo; a code without an item
// (0, or 5 and 6 in a subsonic combo) leaves the combo without a selection,
// so that a slope the lists do not offer never shows as one they do.
void SelectSlope(QComboBox* combo, int code);
