/*
 * Checks pushed JSON against static tables before other code relies on its fields. checkEvent
 * finds the row for the event's name and checkMessage uses a fixed field list plus one row per
 * body type; both hand the fields to checkFields, which stops at the first error. An empty result
 * means nothing was found wrong, otherwise the text says what is. pushOptionsFromJson works the
 * other way: it reports nothing and puts a default in place of each unusable field.
 */
#include "platform/im/WireEvent.h"

#include <cstring>

#include "platform/im/WireJson.h"

namespace im {

using json = nlohmann::json;

namespace {

// The Opt kinds accept a missing or null field, the others need a value. Message and Messages look
// only at the outer object or array, not at what is inside.
enum class Kind { Text, OptText, Int, OptInt, Bool, OptBool, Number, OptNumber, Object, Array, Message, Messages };

struct Field {
    const char* name;
    Kind kind;
};

// An initializer_list refers to its elements without owning them. They last here because the
// tables are initialized at namespace scope; a copy of a short-lived list would be left dangling.
struct EventShape {
    const char* name;
    std::initializer_list<Field> fields;
};

// What the service sends; a test keeps it in step with the events the client handles.
const EventShape kEvents[] = {
    {"kicked", {}},
    {"removed", {}},
    {"message", {{"message", Kind::Message}}},
    {"offline", {{"messages", Kind::Messages}}},
    {"friend.request", {{"from", Kind::Text}, {"message", Kind::OptText}}},
    {"friend.accepted", {{"user", Kind::Text}}},
    {"friend.rejected", {{"user", Kind::Text}, {"reason", Kind::OptText}}},
    {"friend.removed", {{"user", Kind::Text}}},
    {"group.invitation", {{"gid", Kind::Text}, {"inviter", Kind::Text}, {"message", Kind::OptText}}},
    {"group.invitationRejected", {{"gid", Kind::Text}, {"invitee", Kind::Text}, {"reason", Kind::OptText}}},
    {"group.application",
     {{"gid", Kind::Text}, {"subject", Kind::OptText}, {"applicant", Kind::Text}, {"reason", Kind::OptText}}},
    {"group.applicationAccepted", {{"gid", Kind::Text}, {"subject", Kind::OptText}}},
    {"group.applicationRejected", {{"gid", Kind::Text}, {"subject", Kind::OptText}, {"reason", Kind::OptText}}},
    {"group.left", {{"group", Kind::Object}, {"reason", Kind::OptInt}}},
    {"group.updated", {{"group", Kind::Object}}},
    {"groups.changed", {}},
};

// The texts required here are the ones bodyFromWire reads through requiredText, which throws when
// one is missing. A text newly required there has to be required here too, or a checked message
// could still throw.
const EventShape kBodyShapes[] = {
    {"text", {{"text", Kind::Text}}},
    {"image",
     {{"key", Kind::Text}, {"name", Kind::Text}, {"thumbKey", Kind::OptText}, {"width", Kind::OptNumber},
      {"height", Kind::OptNumber}, {"thumbWidth", Kind::OptNumber}, {"thumbHeight", Kind::OptNumber}}},
    {"video",
     {{"key", Kind::Text}, {"name", Kind::Text}, {"thumbKey", Kind::OptText}, {"width", Kind::OptNumber},
      {"height", Kind::OptNumber}, {"thumbWidth", Kind::OptNumber}, {"thumbHeight", Kind::OptNumber},
      {"duration", Kind::OptNumber}}},
    {"voice", {{"key", Kind::Text}, {"name", Kind::Text}, {"duration", Kind::OptNumber}}},
    {"location", {{"lat", Kind::Number}, {"lon", Kind::Number}, {"address", Kind::OptText}}},
};

std::optional<std::string> checkFields(const json& o, std::initializer_list<Field> fields, const std::string& where);

// Handles the optional kinds in a first switch, then applies one presence test for all the
// required kinds before the second switch looks at their types. So a null reason passes as
// OptText, while a null user fails as Text.
std::optional<std::string> checkField(const json& o, const Field& f, const std::string& where) {
    auto it = o.find(f.name);
    // Null counts as absent. The end test comes first because the iterator may only be
    // dereferenced when the key was found.
    bool present = it != o.end() && !it->is_null();
    auto bad = [&] { return where + ": field '" + f.name + "' is missing or of the wrong type"; };
    switch (f.kind) {
    case Kind::OptText:
        if (present && !it->is_string()) return bad();
        return std::nullopt;
    case Kind::OptInt:
        // A number written as 3.0 is parsed as floating point and fails this test; is_number, used
        // for the Number kinds, takes both forms.
        if (present && !it->is_number_integer()) return bad();
        return std::nullopt;
    case Kind::OptBool:
        if (present && !it->is_boolean()) return bad();
        return std::nullopt;
    case Kind::OptNumber:
        if (present && !it->is_number()) return bad();
        return std::nullopt;
    default:
        break;
    }
    // From here on the iterator points at a value that is not null, so the cases below can
    // dereference it directly.
    if (!present) return bad();
    switch (f.kind) {
    case Kind::Text: return it->is_string() ? std::nullopt : std::optional<std::string>(bad());
    case Kind::Int: return it->is_number_integer() ? std::nullopt : std::optional<std::string>(bad());
    case Kind::Bool: return it->is_boolean() ? std::nullopt : std::optional<std::string>(bad());
    case Kind::Number: return it->is_number() ? std::nullopt : std::optional<std::string>(bad());
    case Kind::Object: return it->is_object() ? std::nullopt : std::optional<std::string>(bad());
    case Kind::Array: return it->is_array() ? std::nullopt : std::optional<std::string>(bad());
    // The messages themselves are checked one by one where they are stored
    // (checkMessage): one that is malformed is refused alone, not the link.
    case Kind::Message: return it->is_object() ? std::nullopt : std::optional<std::string>(bad());
    case Kind::Messages: return it->is_array() ? std::nullopt : std::optional<std::string>(bad());
    default: return std::nullopt;
    }
}

// Goes by the list, not by the object: a field the list does not name is never looked at, so extra
// fields pass.
std::optional<std::string> checkFields(const json& o, std::initializer_list<Field> fields, const std::string& where) {
    for (const auto& f : fields)
        if (auto e = checkField(o, f, where)) return e;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> checkMessage(const json& m) {
    if (!m.is_object()) return std::string("a message is not an object");
    // The message itself is at depth 0, its bodies array at 1 and a body at 2; an array or object
    // at depth 64 is refused. This matters because jsonToValue later recurses through ext.
    if (!wire::depthWithin(m, wire::kMaxDepth)) return std::string("a message nested too deeply");
    // Has to run before the lookups below: operator[] on a const object requires the key to exist,
    // and get_ref throws when the value is not a string.
    if (auto e = checkFields(m,
                             {{"id", Kind::Text}, {"from", Kind::Text}, {"to", Kind::Text}, {"group", Kind::OptBool},
                              {"timestamp", Kind::OptInt}, {"seq", Kind::OptInt}, {"bodies", Kind::Array}},
                             "message"))
        return e;
    // The server takes ids of 1 to 64 characters (the library makes 32); a
    // message is named by its sender and id, in the store and in file names.
    if (const auto& id = m["id"].get_ref<const std::string&>(); id.empty() || id.size() > kMaxMessageIdLength)
        return "message: field 'id' is not a message id (" + std::to_string(id.size()) + " characters)";
    // An empty 'to' passes, but the sender may not be empty: messageFromWire uses it as the
    // conversation of a message that is not for a group.
    if (m["from"].get_ref<const std::string&>().empty()) return std::string("message: field 'from' is empty");
    auto ext = m.find("ext");
    if (ext != m.end() && !ext->is_null() && !ext->is_object()) return std::string("message: field 'ext' is not an object");
    // An empty bodies array passes this loop; messageFromWire is what refuses a message without a
    // readable body.
    for (const auto& b : m["bodies"]) {
        if (!b.is_object()) return std::string("message: a body is not an object");
        auto type = b.find("type");
        if (type == b.end() || !type->is_string()) return std::string("message: a body has no type");
        // A type that matches no row leaves the loop unchecked, and bodyFromWire later skips that
        // body.
        for (const auto& shape : kBodyShapes)
            if (type->get_ref<const std::string&>() == shape.name)
                if (auto e = checkFields(b, shape.fields, std::string("body '") + shape.name + "'")) return e;
    }
    return std::nullopt;
}

// The fields are checked only after the name has picked a row. Messages inside the event are not
// examined, so an event can pass while checkMessage still refuses one of its messages.
std::optional<std::string> checkEvent(const json& ev) {
    if (!ev.is_object()) return std::string("an event is not an object");
    auto name = ev.find("ev");
    if (name == ev.end() || !name->is_string()) return std::string("an event without a name");
    const std::string& n = name->get_ref<const std::string&>();
    for (const auto& shape : kEvents)
        if (n == shape.name) return checkFields(ev, shape.fields, "event '" + n + "'");
    // No row has this name. The caller gets the same answer as for a well-formed event, so an
    // empty result does not prove that the name is known.
    return std::nullopt;
}

std::vector<std::string> checkedEvents() {
    std::vector<std::string> out;
    for (const auto& shape : kEvents) out.push_back(shape.name);
    return out;
}

// Each field falls back on its own, so one bad value leaves the others intact. A start of 24 is
// kept, while 25 becomes -1, and a style of 2 becomes 0. The ranges are applied before the casts,
// so int always holds the result.
PushOptions pushOptionsFromJson(const json& o) {
    PushOptions p;
    p.nickName = wire::text(o, "nick");
    p.displayStyle = int(wire::integer(o, "style", 0, 0, 1));
    p.noDisturbing = wire::boolean(o, "noDisturb", false);
    p.noDisturbingStartH = int(wire::integer(o, "start", -1, -1, 24));
    p.noDisturbingEndH = int(wire::integer(o, "end", -1, -1, 24));
    return p;
}

}  // namespace im
