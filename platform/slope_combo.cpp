#include "platform/slope_combo.h"

#include "model/value_tables.h"

#include <QComboBox>

void FillSlopeCombo(QComboBox* combo, int code, bool subsonic) {
    const int count = SlopeComboItemCount(subsonic);
    for (int i = 0; i < count; ++i)
        combo->addItem(QString::fromUtf8(kSlopeTexts[i].data(), int(kSlopeTexts[i].size())), i);
    SelectSlope(combo, code, subsonic);
}

void SelectSlope(QComboBox* combo, int code, bool subsonic) {
    combo->setCurrentIndex(SlopeComboSelection(code, subsonic));
}
