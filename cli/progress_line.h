#pragma once
// The progress of a long command as one line on stderr that rewrites
// itself: the step under way and the bytes moved on the line (or the
// cycles run). Shown only when stderr is a terminal and -q was not given;
// otherwise every call does nothing.

#include <cstdint>
#include <ostream>
#include <string>

namespace cli {

class WireRecord;

class ProgressLine {
public:
    // wire, when given, counts the bytes the line shows.
    ProgressLine(std::ostream& err, bool enabled, const WireRecord* wire = nullptr);
    ~ProgressLine() { Clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    bool Enabled() const { return enabled; }
    // A new step: "Reading the settings". The bytes are counted from here
    // (a step named again goes on counting).
    void Step(const std::string& text);
    // Shows the step with the bytes moved since it began; cheap when
    // nothing changed, so it may be called whenever the command waits.
    void Tick();
    // Takes the line away, so that other output starts on a clean line; the
    // next Tick shows it again.
    void Clear();

private:
    void Draw(const std::string& text);

    std::ostream& err;
    const bool enabled;
    const WireRecord* wire;
    std::string step;
    std::uint64_t stepStart = 0;
    std::string shown;  // what the line holds now
};

}  // namespace cli
