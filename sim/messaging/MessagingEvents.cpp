/*
 * Turns an Event into its wire name through an array indexed by the enum value, and builds or
 * recognises event objects by their "ev" field. The names must stand in the order of Event: the
 * compile-time check notices a missing or repeated name, but not two swapped ones.
 */
#include "sim/messaging/MessagingEvents.h"

#include <array>

namespace sim::messaging {

namespace {

constexpr std::array<std::string_view, size_t(Event::Count)> kEventNames = {
    "message",
    "offline",
    "friend.request",
    "friend.accepted",
    "friend.rejected",
    "friend.removed",
    "group.invitation",
    "group.invitationRejected",
    "group.application",
    "group.applicationAccepted",
    "group.applicationRejected",
    "group.updated",
    "groups.changed",
    "group.left",
    "kicked",
    "removed",
};

constexpr bool everyEventNamedOnce() {
    for (size_t i = 0; i < kEventNames.size(); ++i) {
        // An Event added without a name leaves an empty view at the array's end, which stops the
        // build.
        if (kEventNames[i].empty()) return false;
        for (size_t j = 0; j < i; ++j)
            if (kEventNames[i] == kEventNames[j]) return false;
    }
    return true;
}
static_assert(everyEventNamedOnce(), "each Event needs a name of its own");

}  // namespace

std::string_view eventName(Event e) { return kEventNames.at(size_t(e)); }

std::vector<std::string_view> emittedEvents() { return {kEventNames.begin(), kEventNames.end()}; }

nlohmann::json eventJson(Event e, nlohmann::json fields) {
    // Replaces an "ev" that the given fields already hold.
    fields["ev"] = std::string(eventName(e));
    return fields;
}

bool isEvent(const nlohmann::json& event, Event e) {
    if (!event.is_object()) return false;
    auto it = event.find("ev");
    return it != event.end() && it->is_string() && it->get_ref<const std::string&>() == eventName(e);
}

}  // namespace sim::messaging
