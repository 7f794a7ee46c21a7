// vizo-sim: a virtual subwoofer on a pseudo-terminal, for trying the set-up
// tool without a unit. Prints the slave's path, then serves until SIGINT or
// SIGTERM, and removes its link on the way out.

#include <signal.h>

#include <cstdio>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "sim/command_line.h"
#include "sim/virtual_subwoofer.h"

int main(int argc, char** argv)
{
    const sim::CommandLine cl = sim::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!cl.error.empty()) {
        std::cerr << "vizo-sim: " << cl.error << "\nTry vizo-sim --help.\n";
        return 2;
    }
    if (cl.help) {
        std::cout << sim::Usage();
        return 0;
    }
    if (cl.version) {
        std::cout << "vizo-sim " << VIZO_VERSION << "\n";
        return 0;
    }

    // The signals are taken by sigtimedwait below; blocked before the unit's
    // thread starts, so that it inherits the mask and never gets them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    sim::VirtualSubwoofer unit(cl.options);
    if (!unit.Start()) {
        std::cerr << "vizo-sim: " << unit.Error() << "\n";
        return 1;
    }
    std::cout << unit.SlavePath() << std::endl;
    std::cerr << "vizo-sim: " << cl.options.modelCode << " " << cl.options.serial << " on " << unit.SlavePath();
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
                std::cerr << "vizo-sim: plugged in again on " << unit.SlavePath() << std::endl;
            else
                std::cerr << "vizo-sim: unplugged" << std::endl;
        }
    }
    unit.Stop();
    return 0;
}
