#pragma once
// Lists (combo boxes) named for assistive technology. On Linux Qt names a
// list by the entry it shows and leaves its label to a relation with a
// buddy label; a grid of lists under one row label (the presets dialog) has
// no buddy for each list. The templates' lists therefore answer with their
// accessible name, with the entry shown as their value.

class QComboBox;

// Has the list answer so; installs the accessibility factory on first use.
void NameListForAssistiveTechnology(QComboBox* combo);
