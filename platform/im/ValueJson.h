#pragma once
// Conversions between property-list values (message ext dictionaries) and
// JSON on the wire and in the store. Dates travel as seconds since 1970 and
// data as an array of byte values: ext dictionaries hold plain values.

#include <nlohmann/json.hpp>

#include "platform/kit/runtime/Value.h"

namespace im {

nlohmann::json valueToJson(const kit::Value& v);
kit::Value jsonToValue(const nlohmann::json& j);

}  // namespace im
