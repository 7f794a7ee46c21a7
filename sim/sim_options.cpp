#include "sim/sim_options.h"

namespace sim {

std::string NormalizeCommand(const std::string& text)
{
    if (text.empty()) return text;
    std::string c = text;
    if (c.front() != '#') c.insert(c.begin(), '#');
    if (c.back() != '$') c += '$';
    return c;
}

}  // namespace sim
