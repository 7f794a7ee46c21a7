#include "cli/stdio_output.h"

#include <cerrno>

namespace cli {

void StdioOutput::Failed()
{
    // A write that failed without saying why is still a failed write.
    if (error == 0) error = errno != 0 ? errno : EIO;
}

StdioOutput::int_type StdioOutput::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char one = traits_type::to_char_type(c);
    return xsputn(&one, 1) == 1 ? c : traits_type::eof();
}

std::streamsize StdioOutput::xsputn(const char* text, std::streamsize count)
{
    if (error != 0 || closed) return 0;
    errno = 0;
    const std::size_t put = std::fwrite(text, 1, static_cast<std::size_t>(count), file);
    if (put != static_cast<std::size_t>(count)) Failed();
    return static_cast<std::streamsize>(put);
}

int StdioOutput::sync()
{
    if (error != 0 || closed) return -1;
    errno = 0;
    if (std::fflush(file) != 0) {
        Failed();
        return -1;
    }
    return 0;
}

int StdioOutput::Close()
{
    if (closed) return error;
    sync();
    closed = true;
    errno = 0;
    // After a failure the close only lets the file go.
    if (std::fclose(file) != 0 && error == 0) Failed();
    return error;
}

}  // namespace cli
