// The document's text: the one place that includes nlohmann-json, whose
// printer (its serialiser is the costliest part of it to compile) turns the
// commands' Json values into text.

#include <cstddef>

#include <nlohmann/json.hpp>

#include "cli/json_output.h"

namespace cli {

namespace {

// Keys in the order in which they were set, as Json keeps them.
using Printed = nlohmann::ordered_json;

Printed ForPrinting(const Json& value)
{
    switch (value.Type()) {
    case Json::Kind::Null: return Printed(nullptr);
    case Json::Kind::Bool: return Printed(value.BoolValue());
    case Json::Kind::Integer: return Printed(value.IntegerValue());
    case Json::Kind::Unsigned: return Printed(value.UnsignedValue());
    case Json::Kind::Real: return Printed(value.RealValue());
    case Json::Kind::String: return Printed(value.TextValue());
    case Json::Kind::Array: {
        Printed list = Printed::array();
        for (const Json& item : value.Items()) list.push_back(ForPrinting(item));
        return list;
    }
    case Json::Kind::Object: {
        Printed object = Printed::object();
        for (std::size_t i = 0; i < value.Keys().size(); ++i) object[value.Keys()[i]] = ForPrinting(value.Items()[i]);
        return object;
    }
    }
    return Printed(nullptr);
}

}  // namespace

std::string DocumentText(const Json& document)
{
    return ForPrinting(document).dump(2, ' ', false, Printed::error_handler_t::replace);
}

}  // namespace cli
