/*
 * Nothing is done on Windows, so no stream is reported closed.
 */
#include "cmdline/standard_streams.h"

namespace cmdline {

ClosedStandardStreams OpenClosedStandardStreams() { return {}; }

}  // namespace cmdline
