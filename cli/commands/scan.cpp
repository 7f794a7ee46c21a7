// vizo scan: which port answers, tried in the window's order, and why each
// other port could not be used.

#include <string>
#include <vector>

#include "cli/commands/command_output.h"
#include "cli/json_output.h"
#include "cli/progress_line.h"
#include "cli/wire_record.h"
#include "link/device_protocol.h"
#include "link/port_names.h"
#include "link/serial_port.h"

namespace cli {

namespace {

// Gives only the short word for the kind of failure. The longer reason is recorded separately
// through Describe.
std::string OpenErrorWord(PortOpenError error) { return std::string(WordsFor(error).word); }

}  // namespace

int RunScan(const Invocation& inv, Context& ctx)
{
    // There is one record for each port that got as far as having a path. The result field holds
    // "answered", "no answer", or the open error's word.
    struct Tried {
        int port;
        std::string path, result, detail;
    };
    std::vector<Tried> tried;
    SerialPort port(ctx.timing);
    const std::string only = inv.Value("--port");
    // With --port, only that one port is listed and tried; otherwise the default lister supplies
    // the ports.
    port.SetPortLister(only.empty() ? DefaultPortLister() : SinglePortLister(only));
    port.SetWireTap(ctx.wire);
    DeviceProtocol protocol(ctx.timing);
    DeviceSettings identity{};
    int found = -1;
    // The loop stops at the first port whose unit identifies itself, so later ports are never
    // opened. If no unit answers, found stays -1.
    for (int n = 0; n < kPortCount && found < 0; ++n) {
        if (Interrupted(ctx)) {
            Error(ctx) << "vizo: interrupted\n";
            // Ctrl-C ends the scan with the unit-failed code, and nothing is reported about the
            // ports tried so far.
            return kExitUnitFailed;
        }
        if (!port.Open(n)) {
            const PortOpenFailure& f = port.LastOpenFailure();
            // If an open failure carries no path, the port is skipped without a record.
            if (!f.path.empty()) tried.push_back({n, f.path, OpenErrorWord(f.error), f.Describe()});
            continue;
        }
        ShowStep(ctx, "Trying port " + std::to_string(n) + " (" + port.PortPath() + ")");
        if (protocol.Identify(port, identity)) {
            found = n;
            // The loop ends right after this push, so tried.back() below is always the answering
            // port's record.
            tried.push_back({n, port.PortPath(), "answered", ""});
        } else {
            tried.push_back({n, port.PortPath(), "no answer", "opened, but no unit answered"});
        }
        // Every port that was opened is closed before the next one is tried, including the port
        // that answered.
        port.Close();
    }
    if (ctx.progress) ctx.progress->Clear();

    if (Json* doc = Document(ctx)) {
        (*doc)["found"] = found < 0 ? Json(nullptr)
                                    : Json::Object({{"port", found},
                                                    {"path", tried.back().path},
                                                    {"model", identity.model.view()},
                                                    {"serial", identity.serial.view()}});
        Json ports = Json::Array();
        for (const Tried& t : tried)
            ports.Push(Json::Object({{"port", t.port},
                                     {"path", t.path},
                                     {"result", t.result},
                                     {"reason", t.detail.empty() ? Json(nullptr) : Json(t.detail)}}));
        (*doc)["ports"] = std::move(ports);
    } else {
        // The ports that did not answer are the command's findings as much
        // as the one that did; -q keeps only the unit.
        std::ostream& out = ctx.quiet ? Nowhere() : ctx.out;
        for (const Tried& t : tried) {
            if (t.result == "answered") continue;
            out << "port " << t.port << "  " << t.path << "  " << t.result;
            // The "no answer" detail is a fixed sentence, so only open failures print their reason
            // in parentheses.
            if (!t.detail.empty() && t.result != "no answer") out << "  (" << t.detail << ")";
            out << "\n";
        }
        // The unit's line goes to ctx.out rather than out, so -q still prints it.
        if (found >= 0)
            ctx.out << "port " << found << "  " << tried.back().path << "  " << identity.model.view() << "  serial "
                    << identity.serial.view() << "\n";
    }
    if (found < 0) {
        // An empty tried list means no port even had a path, so the message adds that no serial
        // port was found.
        Error(ctx) << "vizo: no unit answered on " << (only.empty() ? ScannedPortsText() : only)
                   << (tried.empty() ? " (no serial port found)" : "") << "\n";
        return kExitUnitFailed;
    }
    return kExitOk;
}

}  // namespace cli
