/*
 * Converts property-list values to JSON and back, recursing through arrays and dictionaries and
 * building a new tree each way. The round trip does not keep every kind: a date comes back as a
 * plain number and data as an array of integers, because nothing in the JSON marks them.
 */
#include "platform/im/ValueJson.h"

namespace im {

using json = nlohmann::json;

json valueToJson(const kit::Value& v) {
    switch (v.kind()) {
        case kit::Value::Kind::Null: return nullptr;
        case kit::Value::Kind::Bool: return v.asBool();
        case kit::Value::Kind::Integer: return v.asInteger();
        case kit::Value::Kind::Real: return v.asReal();
        case kit::Value::Kind::Text: return v.asText();
        case kit::Value::Kind::Data: return json(v.asData());
        case kit::Value::Kind::Date: return v.asDate().secondsSince1970;
        case kit::Value::Kind::Array: {
            json a = json::array();
            for (const auto& e : v.asArray()) a.push_back(valueToJson(e));
            return a;
        }
        case kit::Value::Kind::Dictionary: {
            json o = json::object();
            for (const auto& [k, e] : v.asDictionary()) o[k] = valueToJson(e);
            return o;
        }
    }
    // Reached only for a kind that matches no case above.
    return nullptr;
}

kit::Value jsonToValue(const json& j) {
    if (j.is_boolean()) return kit::Value(j.get<bool>());
    // Must come before the is_number test, which is also true for integers: 3 would otherwise come
    // back as the real 3.0.
    if (j.is_number_integer()) return kit::Value(j.get<int64_t>());
    if (j.is_number()) return kit::Value(j.get<double>());
    if (j.is_string()) return kit::Value(j.get<std::string>());
    if (j.is_array()) {
        kit::Array a;
        for (const auto& e : j) a.push_back(jsonToValue(e));
        return kit::Value(std::move(a));
    }
    if (j.is_object()) {
        kit::Dictionary d;
        for (auto it = j.begin(); it != j.end(); ++it) d[it.key()] = jsonToValue(it.value());
        return kit::Value(std::move(d));
    }
    // JSON null ends up here and becomes a default-made Value.
    return kit::Value();
}

}  // namespace im
