/*
 * Writes a measured response as FRD text: a "*" header naming the source, then one "frequency
 * level" line for each shown measured point, with a zero phase column when asked. FrdPoints pairs
 * each slot from kMeasuredFirstShown with MeasuredFrequencyTable, and FormatFrd prints those
 * points at three decimals. HeaderText keeps the source on its header line.
 */
#include "cli/frd_writer.h"

#include <cmath>
#include <cstdio>

#include "plot/plot_mapping.h"

namespace cli {

// True when any shown slot holds a value other than -100.0; slots past the end of response count
// as absent.
bool HasMeasuredPoints(std::span<const float> response)
{
    for (int j = 0; j < kMeasuredShownCount; ++j) {
        const std::size_t i = static_cast<std::size_t>(kMeasuredFirstShown + j);
        if (i < response.size() && response[i] != -100.0f) return true;
    }
    return false;
}

std::vector<FrdPoint> FrdPoints(std::span<const float> response)
{
    const auto table = MeasuredFrequencyTable();
    std::vector<FrdPoint> points;
    for (int j = 0; j < kMeasuredShownCount; ++j) {
        const std::size_t i = static_cast<std::size_t>(kMeasuredFirstShown + j);
        // A short response ends the list early; the table is indexed by j, the slot's place among
        // the shown slots, not by i.
        if (i >= response.size()) break;
        // A file may hold anything; tools cannot read "nan" or "inf".
        if (!std::isfinite(response[i])) continue;
        // Adding kGraphTopLevel to the stored value gives the written level.
        points.push_back({table[static_cast<std::size_t>(j)], kGraphTopLevel + response[i]});
    }
    return points;
}

// Escaping keeps the text on one line: a newline becomes the two characters backslash and n, a
// backslash is doubled, and byte 0x01 becomes the four characters \x01.
std::string HeaderText(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

std::string FormatFrd(std::span<const float> response, std::string_view source, FrdPhase phase)
{
    std::string out = "* VIZO measured response";
    if (!source.empty()) out += " from " + HeaderText(source);
    out += phase == FrdPhase::Zero ? "\n* Frequency (Hz)  Level (dB)  Phase (degrees)\n"
                                   : "\n* Frequency (Hz)  Level (dB)\n";
    char line[96];
    for (const FrdPoint& p : FrdPoints(response)) {
        std::snprintf(line, sizeof line, phase == FrdPhase::Zero ? "%.3f %.3f 0.000\n" : "%.3f %.3f\n",
                      static_cast<double>(p.frequency), static_cast<double>(p.level));
        out += line;
    }
    return out;
}

}  // namespace cli
