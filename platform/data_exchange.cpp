/*
 * Converts number texts without regard to the locale and moves a dialog's member values to or from
 * its controls. Each exchange call first checks the ok flag and the single-id filter, then looks
 * the control up in the Controls table and either parses its text or writes formatted text into
 * it. A refused value goes through Fail, which clears ok, shows the message through the Prompter
 * and selects the edit's text, so every later call on the same object returns at once.
 */
#include "platform/data_exchange.h"

#include "platform/controls.h"
#include "platform/prompter.h"
#include "resources/string_table.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

QString FormatInt(int value) { return QString::number(value); }

QString FormatFloat(float value)
{
    char buffer[64];
    // With general format and six significant digits, -0.2f widened to double (-0.200000003)
    // prints as "-0.2"; 64 bytes hold any such result, exponent included.
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::general, 6);
    return QString::fromLatin1(buffer, static_cast<int>(result.ptr - buffer));
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Finds the number between the blanks; on success [begin, end) holds it
// without a leading '+', and negative tells whether a '-' led it.
template <typename T> bool ParseNumber(const QString& text, T& value, bool allowTrailing)
{
    // Parsing works on the UTF-8 bytes, so any non-ASCII character fails either the digit check or
    // from_chars.
    const std::string s = text.toStdString();
    const char* p = s.data();
    const char* end = s.data() + s.size();
    while (p < end && IsBlank(*p)) ++p;
    bool plus = false;
    if (p < end && *p == '+') {
        plus = true;
        ++p;
    }
    // Only plain decimals: no "inf", "nan" or hexadecimal forms.
    const char* digits = p + (!plus && p < end && *p == '-' ? 1 : 0);
    // An empty or all-blank text and words such as "inf" or "nan" fail here, before from_chars
    // could accept them.
    if (digits >= end || !(std::isdigit(static_cast<unsigned char>(*digits)) || *digits == '.')) return false;
    T parsed{};
    std::from_chars_result r;
    if constexpr (std::is_floating_point_v<T>) {
        r = std::from_chars(p, end, parsed, std::chars_format::fixed | std::chars_format::scientific);
    } else {
        r = std::from_chars(p, end, parsed, 10);
    }
    // A value beyond the type's range gives result_out_of_range; "3000000000" is refused for an
    // int.
    if (r.ec != std::errc()) return false;
    const char* rest = r.ptr;
    // Trailing blanks pass even when trailing text is not allowed: "12 " reads as 12, "12 Hz" does
    // not.
    if (!allowTrailing) {
        while (rest < end && IsBlank(*rest)) ++rest;
        if (rest != end) return false;
    }
    // value is written only on success, so a refused text leaves the caller's member as it was.
    value = parsed;
    return true;
}

}  // namespace

bool ParseIntText(const QString& text, int& value, bool allowTrailing)
{
    return ParseNumber(text, value, allowTrailing);
}

bool ParseFloatText(const QString& text, float& value, bool allowTrailing)
{
    double d = 0;
    if (!ParseNumber(text, d, allowTrailing)) return false;
    // Parsing as double first lets "1e39" be refused here instead of turning into float infinity.
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) return false;
    value = static_cast<float>(d);
    return true;
}

DataExchange::DataExchange(QWidget* owner, const Controls& table, Prompter& asker, Direction way)
    : dialog(owner),
      controls(table),
      prompter(asker),
      direction(way)
{}

QWidget* DataExchange::Control(int id) const { return controls.Get(id); }

void DataExchange::Fail(int id, const char* message)
{
    ok = false;
    prompter.MessageBox(dialog, QString::fromUtf8(message), Prompter::Ok, Prompter::Exclamation);
    // Only an edit takes focus; for a label or a missing id the message alone is shown.
    if (auto* edit = controls.Get<QLineEdit>(id)) {
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
    }
}

namespace {
QString ControlText(QWidget* w)
{
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
    return QString();
}

void SetControlText(QWidget* w, const QString& text)
{
    // Rewriting an unchanged text would only move the caret.
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        if (edit->text() != text) edit->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->text() != text) label->setText(text);
    }
}
}  // namespace

bool NumberUnderWay(const QString& text, bool decimal)
{
    QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        if (t.size() == 1) return true;
        t.remove(0, 1);
    }
    // With decimal set, "-." and "." count as under way; an empty text does not.
    return decimal && t == QLatin1String(".");
}

void DataExchange::Int(int id, int& value)
{
    if (!ok || Passed(id)) return;
    QWidget* w = Control(id);
    if (!w) return;
    if (Taking()) {
        int parsed = 0;
        if (ParseIntText(ControlText(w), parsed, allowTrailing))
            value = parsed;
        else
            Fail(id, Texts::kEnterInteger);
    } else {
        SetControlText(w, FormatInt(value));
    }
}

void DataExchange::Float(int id, float& value)
{
    if (!ok || Passed(id)) return;
    QWidget* w = Control(id);
    if (!w) return;
    if (Taking()) {
        float parsed = 0;
        if (ParseFloatText(ControlText(w), parsed, allowTrailing))
            value = parsed;
        else
            Fail(id, Texts::kEnterNumber);
    } else {
        SetControlText(w, FormatFloat(value));
    }
}

void DataExchange::Text(int id, QString& value)
{
    if (!ok || Passed(id)) return;
    QWidget* w = Control(id);
    if (!w) return;
    if (Taking())
        value = ControlText(w);
    else
        SetControlText(w, value);
}

void DataExchange::Radio(std::initializer_list<int> ids, int& value)
{
    // Passed is not used here: with a single id set, the whole group takes part only when that id
    // is one of its buttons.
    if (!ok || (only != 0 && std::find(ids.begin(), ids.end(), only) == ids.end())) return;
    int index = 0;
    if (Taking()) {
        value = -1;
        // index counts every id, found or not, so value stays the position within ids; e.g. the
        // third id checked gives 2.
        for (int id : ids) {
            auto* radio = controls.Get<QRadioButton>(id);
            if (radio && radio->isChecked()) {
                value = index;
                break;
            }
            ++index;
        }
    } else {
        for (int id : ids) {
            if (auto* radio = controls.Get<QRadioButton>(id)) {
                // Auto-exclusive buttons refuse to be all unchecked one by one.
                const bool exclusive = radio->autoExclusive();
                radio->setAutoExclusive(false);
                radio->setChecked(index == value);
                radio->setAutoExclusive(exclusive);
            }
            ++index;
        }
    }
}
