#pragma once
// Reads back what vizo's progress line wrote to a terminal.

#include <algorithm>
#include <string>
#include <vector>

// What a progress line showed, read from the bytes written to stderr: the
// steps in order with the most bytes each showed, and whether the line was
// blank at the end. Each "\r" starts the line afresh; a step reads "Step:
// N bytes" (or without the count), padded with blanks.
struct ProgressStep {
    std::string step;
    std::size_t bytes = 0;
};
struct ProgressShown {
    std::vector<ProgressStep> steps;
    bool endsBlank = true;
};
inline ProgressShown ReadProgress(const std::string& text)
{
    ProgressShown shown;
    std::size_t start = 0;
    std::string last;
    for (std::size_t at = 0; at <= text.size(); ++at) {
        if (at < text.size() && text[at] != '\r') continue;
        std::string piece = text.substr(start, at - start);
        start = at + 1;
        piece.erase(piece.find_last_not_of(' ') + 1);
        last = piece;
        if (piece.empty()) continue;
        std::size_t bytes = 0;
        const std::size_t colon = piece.rfind(": ");
        if (colon != std::string::npos && piece.size() > 6 && piece.compare(piece.size() - 6, 6, " bytes") == 0) {
            bytes = std::stoul(piece.substr(colon + 2));
            piece.erase(colon);
        } else if (colon != std::string::npos && piece.size() > 5 && piece.compare(piece.size() - 5, 5, " byte") == 0) {
            bytes = 1;
            piece.erase(colon);
        }
        if (shown.steps.empty() || shown.steps.back().step != piece) shown.steps.push_back({piece, 0});
        shown.steps.back().bytes = std::max(shown.steps.back().bytes, bytes);
    }
    shown.endsBlank = last.empty();
    return shown;
}

// The lines a terminal shows after the bytes were written to it, as a
// person sees them: "\r" goes back to the start of the line, "\n" to the
// start of the next (as a terminal's output processing makes it), every
// other byte takes the place of what stood there; blanks at a line's end
// are not seen, and neither are blank lines at the end.
inline std::vector<std::string> ScreenLines(const std::string& bytes)
{
    std::vector<std::string> lines(1);
    std::size_t column = 0;
    for (const char c : bytes) {
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            lines.emplace_back();
            column = 0;
        } else {
            std::string& line = lines.back();
            if (line.size() <= column) line.resize(column + 1, ' ');
            line[column++] = c;
        }
    }
    for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}
