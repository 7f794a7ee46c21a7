#include "cmdline/standard_streams.h"

namespace cmdline {

void OpenClosedStandardStreams() {}

}  // namespace cmdline
