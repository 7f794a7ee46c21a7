/*
 * Draws one self-rewriting status line on stderr and keeps other output from landing in the middle
 * of it. ProgressLine remembers the step text, the wire's byte count when the step began, and the
 * text now on screen; Tick builds the line and Draw writes it only when it changed. ProgressGuard
 * stands in as a stream's buffer and calls Clear before passing any text on to the saved buffer,
 * and the next Tick draws the line again.
 */
#include "cli/progress_line.h"

#include "cli/wire_record.h"

namespace cli {

ProgressLine::ProgressLine(std::ostream& err, bool enabled, const WireRecord* wire)
    : err(err),
      enabled(enabled),
      wire(wire)
{}

void ProgressLine::Step(const std::string& text)
{
    // The same step again (the next half of a cycle) keeps its count.
    if (!enabled || text == step) return;
    step = text;
    // Without a wire no byte count is ever shown, so the start stays 0.
    stepStart = wire ? wire->BytesMoved() : 0;
    Tick();
}

void ProgressLine::Tick()
{
    if (!enabled || step.empty()) return;
    std::string text = step;
    if (wire) {
        // Bytes since this step began: 1200 at the step's start and 1500 now shows "300 bytes".
        const std::uint64_t moved = wire->BytesMoved() - stepStart;
        text += ": " + std::to_string(moved) + (moved == 1 ? " byte" : " bytes");
    }
    Draw(text);
}

void ProgressLine::Clear()
{
    if (!enabled || shown.empty()) return;
    // Blanks over what was there: no terminal escape codes needed.
    err << '\r' << std::string(shown.size(), ' ') << '\r' << std::flush;
    shown.clear();
}

void ProgressLine::Draw(const std::string& text)
{
    if (text == shown) return;
    err << '\r' << text;
    // A shorter text would leave the old tail on screen, so the tail is blanked with spaces and
    // the text is written again after a second carriage return.
    if (text.size() < shown.size()) err << std::string(shown.size() - text.size(), ' ') << '\r' << text;
    err << std::flush;
    shown = text;
}

}  // namespace cli

namespace cli {

ProgressGuard::ProgressGuard(std::ostream& stream, ProgressLine& line, bool flushEach)
    : stream(stream),
      passOn(stream.rdbuf()),
      line(line),
      flushEach(flushEach && line.Enabled())
{
    stream.rdbuf(this);
}

ProgressGuard::~ProgressGuard() { stream.rdbuf(passOn); }

ProgressGuard::int_type ProgressGuard::overflow(int_type c)
{
    // EOF is no character: nothing is written and success is reported.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    line.Clear();
    const int_type put = passOn->sputc(traits_type::to_char_type(c));
    // flushEach is false whenever the line is disabled, so a hidden line costs no flushes.
    if (flushEach && passOn->pubsync() != 0) return traits_type::eof();
    return put;
}

std::streamsize ProgressGuard::xsputn(const char* text, std::streamsize count)
{
    if (count <= 0) return 0;
    line.Clear();
    const std::streamsize put = passOn->sputn(text, count);
    if (flushEach && passOn->pubsync() != 0) return 0;
    return put;
}

int ProgressGuard::sync() { return passOn->pubsync(); }

}  // namespace cli
