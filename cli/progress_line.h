#pragma once
// The progress of a long command as one line on stderr that rewrites
// itself: the step under way and the bytes moved on the line (or the
// cycles run). Shown only when stderr is a terminal and -q was not given;
// otherwise every call does nothing.

#include <cstdint>
#include <ostream>
#include <streambuf>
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

// The one way text reaches a terminal that shows a progress line: put in
// place of a stream's buffer (stdout's and stderr's) for as long as it
// lives, it takes the progress line away before any text of that stream
// passes, so that the text starts on a clean line, and the line's next Tick
// draws it again after the text. The progress line itself writes beneath
// it, to the stream's own buffer. With flushEach (stdout, which a terminal
// shares with stderr) every text is flushed as it passes, so that a buffered
// text cannot reach the screen after the line was drawn again.
class ProgressGuard : public std::streambuf {
public:
    ProgressGuard(std::ostream& stream, ProgressLine& line, bool flushEach);
    ~ProgressGuard() override;
    ProgressGuard(const ProgressGuard&) = delete;
    ProgressGuard& operator=(const ProgressGuard&) = delete;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    std::ostream& stream;
    std::streambuf* passOn;
    ProgressLine& line;
    const bool flushEach;
};

}  // namespace cli
