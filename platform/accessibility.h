#pragma once
// The templates' controls for assistive technology, on Qt's accessibility
// interfaces (QAccessible), where Qt's own classes do not say enough.
//
// Lists (combo boxes) answer with their label as their name: on Linux Qt
// names a list by the entry it shows and leaves its label to a relation
// with a buddy label, and a grid of lists under one row label (the presets
// dialog) has no buddy for each list. The entry shown is the list's value
// and its text, and the entry is selected in the list it drops down, also
// while that list is closed; a new entry is announced as a new value, a new
// selection and a changed text.
//
// A status line is a status bar whose text is its name and its text: each
// new text is announced as both.

class QComboBox;
class QLabel;
class QString;

// Has the list answer so; installs the accessibility factory on first use.
void NameListForAssistiveTechnology(QComboBox* combo);

// Has the label answer as a status line; what it tells of ("Status") is its
// description.
void ShowAsStatusForAssistiveTechnology(QLabel* label, const QString& what);
// The status line's new text, announced when it differs from the old.
void SetStatusText(QLabel* label, const QString& text);

// What an Invert button says beside its name ("Invert Polarity, now +"):
// the polarity its column has, which the sign beside the button shows.
QString InvertDescription(int polarity);
