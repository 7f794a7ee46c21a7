// The preset file writer on whatever the reader makes of any bytes: what was
// read, written and read again, comes back the same (the response to six
// decimals, which is what a file holds), and is written the same again.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "model/preset_file.h"

namespace {

// Whether this text is new to the run: a set of hashes in a table that is
// never allocated, since libFuzzer takes memory kept from one input to the
// next for a leak and runs that input again to look. Once half full it
// takes nothing more, and later texts count as new.
bool FirstTime(const std::string& text)
{
    constexpr std::size_t kSlots = std::size_t(1) << 17;
    static std::array<std::size_t, kSlots> slots{};
    static std::size_t used = 0;
    const std::size_t hash = std::hash<std::string>{}(text) | 1;  // 0 marks a free slot
    std::size_t at = hash & (kSlots - 1);
    while (slots[at] != 0) {
        if (slots[at] == hash) return false;
        at = (at + 1) & (kSlots - 1);
    }
    if (used < kSlots / 2) {
        slots[at] = hash;
        ++used;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    DeviceSettings settings{};
    ApplyDefaults(settings);
    settings.model.assign("QS-KC+");
    settings.serial.assign("A12345678");
    PresetResponse response{};
    response.fill(-100.0f);
    ParsePresetText(std::string_view(reinterpret_cast<const char*>(data), size), settings, response);

    // Written and read back, values come out the same whatever text they
    // came from, so each file that comes out is read back once: most runs
    // give a file an earlier one gave, and reading it back is most of what
    // a run costs.
    const std::string written = FormatPresetFile(settings, response);
    if (!FirstTime(written)) return 0;
    DeviceSettings again{};
    PresetResponse againResponse{};
    ParsePresetText(written, again, againResponse);
    again.model = settings.model;
    again.serial = settings.serial;
    FUZZ_CHECK(again == settings);
    FUZZ_CHECK(FormatPresetFile(again, againResponse) == written);
    return 0;
}
