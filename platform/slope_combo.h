#pragma once
// Filling a slope combo box: the slope texts with their index as item data,
// six for a low-pass slope, four for a subsonic slope, and the item of the
// stored code selected (none when the code names an item the box lacks).

class QComboBox;

void FillSlopeCombo(QComboBox* combo, int code, bool subsonic);
// Selects the item of code in a filled slope combo, as FillSlopeCombo does.
void SelectSlope(QComboBox* combo, int code, bool subsonic);
