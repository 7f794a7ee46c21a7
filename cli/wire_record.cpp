/*
 * Records serial traffic reported through the WireTap callbacks. Byte totals are kept in atomics
 * that any thread may read, and, when asked, a list of exchanges is kept under a mutex. Opened
 * sets the port that later sends and receipts are filed under. Each Sent starts a new exchange,
 * and each Received adds its count to the newest one. WireSummary then turns a copy of that list,
 * taken through Exchanges, into printable lines grouped by port, with repeated identical exchanges
 * folded into one line.
 */
#include "cli/wire_record.h"

namespace cli {

namespace {

// Singular only for exactly one: Bytes(1) is "1 byte", while Bytes(0) and Bytes(228) end in
// "bytes".
std::string Bytes(std::size_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

}  // namespace

std::string WireText(std::span<const std::uint8_t> bytes)
{
    std::string text;
    for (const std::uint8_t b : bytes) {
        // The first byte outside printable ASCII stops the text: the printable start is kept, then
        // the count of all the bytes, not only the unprintable ones.
        if (b < 0x20 || b > 0x7E) return text + "... (" + Bytes(bytes.size()) + ")";
        text += static_cast<char>(b);
    }
    return text;
}

void WireRecord::Opened(const std::string& path)
{
    std::lock_guard lock(mutex);
    // Only exchanges recorded after this call take the new port; earlier ones keep the port they
    // crossed.
    port = path;
}

void WireRecord::Sent(std::span<const std::uint8_t> bytes)
{
    // Counted before the keep check, so the progress counts move even when exchanges are not kept.
    sent.fetch_add(bytes.size());
    if (!keep) return;
    std::lock_guard lock(mutex);
    // Each send opens a new exchange with nothing received yet; Received then adds to its
    // receivedBytes.
    exchanges.push_back({port, WireText(bytes), bytes.size(), 0});
}

void WireRecord::Received(std::span<const std::uint8_t> bytes)
{
    received.fetch_add(bytes.size());
    if (!keep) return;
    std::lock_guard lock(mutex);
    // Bytes before any send on this port (a stream still running) are an
    // exchange of their own.
    if (exchanges.empty() || exchanges.back().port != port) exchanges.push_back({port, "", 0, 0});
    // Several reads after one send add up in the same exchange: reads of 200 and 28 bytes give
    // 228.
    exchanges.back().receivedBytes += bytes.size();
}

std::vector<WireExchange> WireRecord::Exchanges() const
{
    std::lock_guard lock(mutex);
    // Returns a copy, so the caller can walk it while other threads keep appending.
    return exchanges;
}

std::vector<std::string> WireSummary(const std::vector<WireExchange>& exchanges)
{
    std::vector<std::string> lines;
    std::string port;
    std::size_t sentTotal = 0, receivedTotal = 0;
    for (std::size_t i = 0; i < exchanges.size();) {
        const WireExchange& e = exchanges[i];
        // Counts the equal neighbours that follow, comparing all four fields, so only consecutive
        // identical exchanges fold into one line.
        std::size_t same = 1;
        while (i + same < exchanges.size() && exchanges[i + same] == e) ++same;
        if (e.port != port) {
            port = e.port;
            lines.push_back("on " + port + ":");
        }
        std::string line = "  " + (e.sent.empty() ? std::string("(unasked)") : e.sent) + " -> " +
                           (e.receivedBytes ? Bytes(e.receivedBytes) : std::string("nothing"));
        if (same > 1) line += " (" + std::to_string(same) + " times)";
        lines.push_back(line);
        // Totals multiply by the run length, because one printed line stands for `same` exchanges.
        sentTotal += e.sentBytes * same;
        receivedTotal += e.receivedBytes * same;
        i += same;
    }
    // Counts every record, not every printed line: three identical exchanges print as one line but
    // count as 3 exchanges.
    lines.push_back(std::to_string(exchanges.size()) + (exchanges.size() == 1 ? " exchange, " : " exchanges, ") +
                    Bytes(sentTotal) + " sent, " + Bytes(receivedTotal) + " received");
    return lines;
}

}  // namespace cli
