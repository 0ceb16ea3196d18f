#pragma once
// What the platform server answers: one handler per message type, and the
// table that names them. A handler reads its request's params and the data set
// and makes the reply's params (with the status); the server frames, encodes
// and sends them. A type the table does not name is answered with status 0.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/platform/SimDataSet.h"

namespace sim {

class PlatformAnswers {
public:
    explicit PlatformAnswers(SimDataSet& data) : data_(data) {}

    nlohmann::json heartBeat(const nlohmann::json& params);
    // Sets the user the messaging account is given to.
    nlohmann::json logIn(const nlohmann::json& params);
    nlohmann::json nodeList(const nlohmann::json& params);
    nlohmann::json nodeCameras(const nlohmann::json& params);
    nlohmann::json cameraById(const nlohmann::json& params);
    nlohmann::json notices(const nlohmann::json& params);
    nlohmann::json messagingAccount(const nlohmann::json& params);
    nlohmann::json userInfos(const nlohmann::json& params);
    nlohmann::json nickAndHead(const nlohmann::json& params);

private:
    SimDataSet& data_;
    std::string currentUser_;  // of the last log-in that succeeded, on any connection
};

struct PlatformMessage {
    int msgType;
    std::string_view name;
    nlohmann::json (PlatformAnswers::*answer)(const nlohmann::json& params);
};

const PlatformMessage* findPlatformMessage(int msgType);
// Every message type the server answers, in the table's order.
std::vector<int> platformHandledTypes();
// The request's msgType when it is an integer that fits an int, else -1.
int messageType(const nlohmann::json& request);

}  // namespace sim
