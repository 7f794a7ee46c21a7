#include "sim/program.h"

#include <signal.h>

#include <ctime>
#include <iostream>

#include "sim/command_line.h"
#include "sim/virtual_subwoofer.h"

namespace sim {

int RunProgram(const std::vector<std::string>& args, const std::string& name, const std::string& version)
{
    const CommandLine cl = ParseCommandLine(args);
    if (!cl.error.empty()) {
        std::cerr << name << ": " << cl.error << "\nTry " << name << " --help.\n";
        return 2;
    }
    if (cl.help) {
        std::cout << Usage();
        return 0;
    }
    if (cl.version) {
        std::cout << name << " " << version << "\n";
        return 0;
    }

    // The signals are taken by sigtimedwait below; blocked before the unit's
    // thread starts, so that it inherits the mask and never gets them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);

    VirtualSubwoofer unit(cl.options);
    if (!unit.Start()) {
        std::cerr << name << ": " << unit.Error() << "\n";
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return 1;
    }
    std::cout << unit.SlavePath() << std::endl;
    std::cerr << name << ": " << cl.options.modelCode << " " << cl.options.serial << " on " << unit.SlavePath();
    if (!cl.options.linkPath.empty()) std::cerr << " (" << cl.options.linkPath << ")";
    std::cerr << std::endl;

    bool plugged = true;
    for (;;) {
        const timespec tick{0, 200'000'000};
        const int signal = sigtimedwait(&stopSignals, nullptr, &tick);
        if (signal > 0) break;
        if (unit.Plugged() != plugged) {
            plugged = !plugged;
            if (plugged)
                std::cerr << name << ": plugged in again on " << unit.SlavePath() << std::endl;
            else
                std::cerr << name << ": unplugged" << std::endl;
        }
    }
    unit.Stop();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return 0;
}

}  // namespace sim
