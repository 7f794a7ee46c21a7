#pragma once
// The measured response as frequency/level text (.frd) for measurement
// tools: the points that the measured-response graph draws, at the
// frequencies of its table, ascending, one "frequency level" pair per line.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Levels are written on the graph's label scale (87 dB at its top line).
inline constexpr float kGraphTopLevel = 87.0f;

// False when every drawn point still holds the -100 of "never measured".
bool HasMeasuredPoints(std::span<const float> measuredResponse);

// The drawn points at their graph frequencies, levels on the graph's scale;
// points that are not finite numbers (a file may hold anything) and
// entries missing from a short response are left out.
struct FrdPoint {
    float frequency = 0.0f;  // Hz
    float level = 0.0f;      // dB
};
std::vector<FrdPoint> FrdPoints(std::span<const float> measuredResponse);

// What goes into the phase column: none (two columns, frequency and level),
// or zero degrees at every point (a third column of zeros, for tools that
// refuse a file without phase; the unit measures none).
enum class FrdPhase { None, Zero };

// A name as a header line may hold it: on that one line, its control
// characters escaped as C writes them ("\n", "\x1b"; a backslash doubled),
// so that a newline in a file name cannot begin a line of data.
std::string HeaderText(std::string_view text);

// Those points as lines of "%.3f %.3f" (with FrdPhase::Zero "%.3f %.3f
// 0.000"); the comment lines at the top begin with "*", and name the
// source (HeaderText).
std::string FormatFrd(std::span<const float> measuredResponse, std::string_view source,
                      FrdPhase phase = FrdPhase::None);

}  // namespace cli
