// The preset file reader on any bytes: it keeps the unit's identity, gives
// only finite response values, and reads a stream exactly as a text. What
// it read, written and read again, is preset_file_round_trip_fuzz's. A
// stream is decoded as it comes (a byte order mark, UTF-16); the text
// parser takes text already decoded, as its callers give it.

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz_check.h"
#include "model/preset_file.h"
#include "model/text_encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    DeviceSettings settings{};
    ApplyDefaults(settings);
    settings.model.assign("QS-KC+");
    settings.serial.assign("A12345678");
    PresetResponse response{};
    response.fill(-100.0f);
    ParsePresetText(TextAsUtf8(text), settings, response);

    FUZZ_CHECK(settings.model.view() == "QS-KC+" && settings.serial.view() == "A12345678");
    for (float v : response) FUZZ_CHECK(std::isfinite(v));

    DeviceSettings streamed = settings;
    PresetResponse streamedResponse{};
    std::istringstream in(text);
    FUZZ_CHECK(ReadPresetStream(in, streamed, streamedResponse).Ok());
    FUZZ_CHECK(streamed == settings);
    FUZZ_CHECK(streamedResponse == response);
    return 0;
}
