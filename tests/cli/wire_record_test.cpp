// The exchanges kept for -v and the summary made of them: each send with
// what arrived until the next, bytes nobody asked for, a change of port,
// runs of the same exchange as one line.
#include "cli/wire_record.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

std::span<const std::uint8_t> Bytes(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(WireRecord, ExchangesAndTheirSummary)
{
    cli::WireRecord wire(true);
    wire.Opened("/dev/ttyUSB0");
    wire.Sent(Bytes("#SN$"));
    wire.Opened("/dev/ttyUSB1");
    wire.Received(Bytes("stray"));  // still streaming from an earlier run
    wire.Sent(Bytes("#SN$"));
    wire.Received(Bytes(std::string(28, 'x')));
    const std::string page = "#<" + std::string(226, '\x01');
    wire.Sent(Bytes(page));
    wire.Sent(Bytes(page));
    for (int i = 0; i < 3; ++i) {
        wire.Sent(Bytes("#GS$"));
        wire.Received(Bytes("abc"));
    }
    EXPECT_EQ(wire.SentBytes(), 4u + 4u + 2 * 228u + 3 * 4u);
    EXPECT_EQ(wire.ReceivedBytes(), 5u + 28u + 9u);
    EXPECT_EQ(wire.Exchanges().at(1), (cli::WireExchange{"/dev/ttyUSB1", "", 0, 5}));
    EXPECT_EQ(cli::WireSummary(wire.Exchanges()), (std::vector<std::string>{
                                                      "on /dev/ttyUSB0:",
                                                      "  #SN$ -> nothing",
                                                      "on /dev/ttyUSB1:",
                                                      "  (unasked) -> 5 bytes",
                                                      "  #SN$ -> 28 bytes",
                                                      "  #<... (228 bytes) -> nothing (2 times)",
                                                      "  #GS$ -> 3 bytes (3 times)",
                                                      "8 exchanges, 476 bytes sent, 42 bytes received",
                                                  }));
}

TEST(WireRecord, WithoutExchangesOnlyTheCountsAreKept)
{
    cli::WireRecord wire(false);
    wire.Opened("/dev/ttyUSB0");
    wire.Sent(Bytes("#DP$"));
    wire.Received(Bytes("1234567"));
    EXPECT_EQ(wire.BytesMoved(), 11u);
    EXPECT_TRUE(wire.Exchanges().empty());
}

}  // namespace
