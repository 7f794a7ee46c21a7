#pragma once
// The program's stdout as a stream that knows how its writes went: the
// system's error code of the first write (or flush) that failed, kept
// until the end, and the close that tells whether the last bytes got out.
// A stream that failed takes nothing more, so that a full disk or a closed
// pipe is found out once and said once.

#include <cstdio>
#include <streambuf>

namespace cli {

class StdioOutput : public std::streambuf {
public:
    explicit StdioOutput(std::FILE* stdioFile) : file(stdioFile) {}
    StdioOutput(const StdioOutput&) = delete;
    StdioOutput& operator=(const StdioOutput&) = delete;

    // The first failure's errno value; 0 while every write went through.
    int Error() const { return error; }
    // Flushes and closes the file; the first failure's errno value, or 0.
    int Close();

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    void Failed();

    std::FILE* file;
    int error = 0;
    bool closed = false;
};

}  // namespace cli
