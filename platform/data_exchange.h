#pragma once
// Data exchange between a dialog's members and its controls, in either
// direction. Taking values validates every numeric edit: text that is not a
// number is refused with "Please enter an integer." or "Please enter a
// number.", the focus goes to that edit with its text selected, and the
// exchange stops there, so later members keep their values.

#include <QString>

#include <initializer_list>

class Controls;
class Prompter;
class QWidget;

// Number texts as the edits show and accept them; independent of the locale.
QString FormatInt(int value);
// Up to six significant digits in the shortest form: 1 shows as "1",
// -2.5 as "-2.5", -0.2f as "-0.2".
QString FormatFloat(float value);
// Blanks may surround the number. Unless trailing text is allowed, nothing
// else may follow it. A number out of the type's range is refused.
bool ParseIntText(const QString& text, int& value, bool allowTrailing = false);
bool ParseFloatText(const QString& text, float& value, bool allowTrailing = false);
// Text that is only the start of a number: a lone sign, and for decimals a
// point, alone or after a sign. An edit that reacts to each change waits
// for the rest of such a text instead of refusing it, or a negative number
// could not be typed from the left.
bool NumberUnderWay(const QString& text, bool decimal);

class DataExchange {
public:
    enum Direction { kPutIntoControls, kTakeFromControls };

    // The dialog's controls as its table holds them.
    DataExchange(QWidget* owner, const Controls& table, Prompter& asker, Direction way);

    // With trailing text allowed, "12 Hz" reads as 12.
    void SetAllowTrailingText(bool allow) { allowTrailing = allow; }
    // Only the control with this id takes part; the others are passed by,
    // so that one edit can be shown anew without touching the rest.
    void SetOnly(int id) { only = id; }

    bool Taking() const { return direction == kTakeFromControls; }
    // False once a value was refused; every later call then does nothing.
    bool Ok() const { return ok; }

    void Int(int id, int& value);
    void Float(int id, float& value);
    void Text(int id, QString& value);
    // The index of the checked button among ids, -1 when none is checked.
    void Radio(std::initializer_list<int> ids, int& value);

private:
    QWidget* Control(int id) const;
    bool Passed(int id) const { return only != 0 && id != only; }
    void Fail(int id, const char* message);

    QWidget* dialog;
    const Controls& controls;
    Prompter& prompter;
    Direction direction;
    bool allowTrailing = false;
    int only = 0;
    bool ok = true;
};
