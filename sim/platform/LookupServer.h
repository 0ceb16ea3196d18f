#pragma once
// The logical-server look-up service over HTTP:
// GET /MasterController/LogicalServices_<user> answers {"ip": "...", "port": N}.
// Records every request target; takes a script of faults, one per request.

#include <mutex>
#include <string>

#include "sim/platform/HttpStub.h"

namespace sim {

using LookupFault = HttpFault;

class LookupServer : public HttpStub {
public:
    ~LookupServer() override { stop(); }

    // The platform server named in every answer.
    void setPlatform(const std::string& ip, int port);

protected:
    Answer answer(const std::string& target) override;

private:
    std::mutex mu_;
    std::string ip_ = "127.0.0.1";
    int platformPort_ = 0;
};

}  // namespace sim
