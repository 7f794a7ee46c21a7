// vizo response export: a preset file's measured response as
// frequency/level text.

#include <filesystem>
#include <string>

#include "cli/commands/command_output.h"
#include "cli/frd_writer.h"
#include "cli/json_output.h"
#include "cli/preset_io.h"
#include "model/path_utf8.h"

namespace cli {

// Checks --phase before the preset is loaded, so a bad option fails without reading any file. Any
// nonzero code from LoadPreset is returned unchanged.
int RunResponseExport(const Invocation& inv, Context& ctx)
{
    const std::string phaseName = inv.Value("--phase", "none");
    if (phaseName != "none" && phaseName != "zero")
        return UsageError(ctx, inv, "--phase is none or zero, not \"" + phaseName + "\"");
    const FrdPhase phase = phaseName == "zero" ? FrdPhase::Zero : FrdPhase::None;
    DeviceSettings settings{};
    Response response{};
    const std::string path = inv.arguments[0];
    if (const int loaded = LoadPreset(ctx, path, settings, response)) return loaded;
    // If every point in the file sits at -100 dB, the file holds no measurement, so the command
    // exits with kExitBadInput and writes no text.
    if (!HasMeasuredPoints(response)) {
        Error(ctx) << "vizo: " << InputName(path) << ": no measured response in the file (every point at -100 dB)\n";
        return kExitBadInput;
    }
    const std::string output = inv.Value("--output");
    // Input from stdin has no file name, so source stays empty. Otherwise only the file's name,
    // without its directories, goes to FormatFrd.
    const std::string source = path == kStdio ? std::string() : Utf8FromPath(PathFromUtf8(path).filename());
    if (Json* doc = Document(ctx)) {
        (*doc)["file"] = InputName(path);
        (*doc)["output"] = output.empty() ? Json(nullptr) : Json(output);
        Json points = Json::Array();
        for (const FrdPoint& p : FrdPoints(response))
            points.Push(Json::Object({{"frequency", Thousandths(p.frequency)}, {"level", Thousandths(p.level)}}));
        (*doc)["points"] = std::move(points);
        // In JSON mode without --output, the points in the document are the whole answer. With
        // --output, the text file is still written.
        if (output.empty()) return kExitOk;
    }
    return WriteText(ctx, output, FormatFrd(response, source, phase));
}

}  // namespace cli
