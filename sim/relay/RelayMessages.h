#pragma once
// What the relay does with each message a client sends, and what it sends of
// its own. The play request must come first and starts the stream; everything
// after it is read strictly and recorded, never answered (a type the table
// does not know as well). Besides the video frames the relay sends one JSON
// message, the stream parameters.

#include <string_view>
#include <vector>

namespace sim {

enum class RelayAnswer {
    Stream,  // checked (realm, access code, camera id), then the stream starts
    Record,  // recorded only
};

struct RelayMessage {
    int msgType;
    std::string_view name;
    RelayAnswer answer;
};

const RelayMessage* findRelayMessage(int msgType);
// Every message type the relay knows from a client, in the table's order.
std::vector<int> relayHandledTypes();
// Every JSON message type the relay sends.
std::vector<int> relaySentTypes();

}  // namespace sim
