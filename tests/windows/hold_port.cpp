// Holds a serial port as another program of ours would (vizo, the window),
// until its input ends: the busy port of vizo_exe_test.sh.

#include <iostream>
#include <string>

#include "link/serial_port.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: hold_port PORT\n";
        return 2;
    }
    SerialPort port;
    port.SetPortLister(SinglePortLister(argv[1]));
    if (!port.Open(0)) {
        std::cerr << port.LastOpenFailure().Describe() << "\n";
        return 1;
    }
    std::cout << "holding " << argv[1] << std::endl;
    for (std::string line; std::getline(std::cin, line);) {}
    return 0;
}
