/*
 * Fills slope combo boxes and selects in them, item i standing for code i + 1.
 */
#include "platform/slope_combo.h"

#include "model/value_tables.h"

#include <QComboBox>

void FillSlopeCombo(QComboBox* combo, int code, bool subsonic)
{
    const int count = SlopeComboItemCount(subsonic);
    for (int i = 0; i < count; ++i)
        combo->addItem(QString::fromUtf8(kSlopeTexts[i].data(), int(kSlopeTexts[i].size())), i);
    combo->setCurrentIndex(SlopeComboSelection(code, subsonic));
}

void SelectSlope(QComboBox* combo, int code)
{
    const int item = code - 1;
    // Code 3 selects item 2; code 0 gives -1, which clears the selection.
    combo->setCurrentIndex(item >= 0 && item < combo->count() ? item : -1);
}
