// The document's text, apart from the builders: the serialiser is the
// costliest part of nlohmann-json to compile.

#include "cli/json_output.h"

namespace cli {

std::string DocumentText(const Json& document) { return document.dump(2, ' ', false, Json::error_handler_t::replace); }

}  // namespace cli
