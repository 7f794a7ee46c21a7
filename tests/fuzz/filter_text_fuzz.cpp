// The filter-text importer on any bytes: it either refuses the text with a
// message that names a line (or says no filter was found) and leaves the
// bands as they were, or takes one to eight filters into bands within the
// unit's ranges; what it took, written out in every format and read again,
// comes back the same, without a note, and is written out again the same.

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/filter_text.h"
#include "fuzz_check.h"

namespace {

// Bands with values of their own, all within range, so that a band the text
// leaves alone is seen to keep its frequency and Q.
EqSet Base()
{
    EqSet eq{};
    for (int b = 0; b < kBandCount; ++b) {
        eq.frequency[b] = static_cast<std::int16_t>(25 + 11 * b);
        eq.q[b] = static_cast<std::int16_t>(7 + 13 * b);
        eq.level[b] = static_cast<std::int16_t>(-40 + 9 * b);
    }
    return eq;
}

bool StartsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const EqSet base = Base();
    const cli::FilterImport r = cli::ParseFilterText(text, base);

    const cli::FilterImport again = cli::ParseFilterText(text, base);
    FUZZ_CHECK(again.eq == r.eq && again.filterCount == r.filterCount && again.notes == r.notes &&
               again.error == r.error);

    if (!r.error.empty()) {
        FUZZ_CHECK(r.eq == base && r.notes.empty() && r.filterCount == 0);
        FUZZ_CHECK(StartsWith(r.error, "line ") || StartsWith(r.error, "no peaking filter found") ||
                   StartsWith(r.error, "the file has filters for the channels "));
        if (StartsWith(r.error, "line ")) {
            // The line it names is one the text has.
            const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
            const std::size_t named = std::stoul(r.error.substr(5));
            FUZZ_CHECK(named >= 1 && named <= lines);
        }
        return 0;
    }

    FUZZ_CHECK(r.filterCount >= 1 && r.filterCount <= kBandCount);
    for (int b = 0; b < kBandCount; ++b) {
        if (b < r.filterCount) {
            // Only what the unit gives back as written.
            FUZZ_CHECK(r.eq.frequency[b] >= 15 && r.eq.frequency[b] <= 127);
            FUZZ_CHECK(r.eq.q[b] >= 1 && r.eq.q[b] <= 127);
            FUZZ_CHECK(r.eq.level[b] >= -130 && r.eq.level[b] <= 60);
            FUZZ_CHECK(r.eq.level[b] != -2 && r.eq.level[b] != -129);
        } else {
            FUZZ_CHECK(r.eq.frequency[b] == base.frequency[b] && r.eq.q[b] == base.q[b] && r.eq.level[b] == 0);
        }
    }

    const double peak = cli::CombinedPeakDb(r.eq);
    for (const cli::FilterFormatName& format : cli::kFilterFormats) {
        const std::string text = cli::FormatFilterText(r.eq, format.format);
        const cli::FilterImport back = cli::ParseFilterText(text, base);
        FUZZ_CHECK(back.error.empty());
        FUZZ_CHECK(back.filterCount == kBandCount);
        FUZZ_CHECK(back.eq == r.eq);
        FUZZ_CHECK(back.notes.empty());
        // And written out again, byte for byte the same.
        FUZZ_CHECK(cli::FormatFilterText(back.eq, format.format) == text);
        if (format.format == cli::FilterFormat::Apo) {
            // The preamp keeps the bands from clipping: never above 0 dB,
            // never short of their combined peak, less than a tenth beyond.
            FUZZ_CHECK(StartsWith(text, "Preamp: "));
            const double preamp = std::strtod(text.c_str() + 8, nullptr);
            FUZZ_CHECK(preamp <= 0.0 && preamp + peak <= 1e-6 && preamp + peak > -0.1);
        }
    }
    return 0;
}
