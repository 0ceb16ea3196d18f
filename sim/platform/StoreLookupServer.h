#pragma once
// The application store's look-up service over plain HTTP:
// GET /lookup?bundleId=<id> answers {"resultCount": n, "results": [...]}, one
// result per published application with that bundle identifier (none for an
// unknown one). Odd answers (no "version", a strange link) come from faults
// with a body.

#include <map>
#include <mutex>
#include <string>

#include "sim/platform/HttpStub.h"

namespace sim {

struct StoreApp {
    std::string bundleId;
    std::string version;
    std::string releaseNotes;
    std::string trackViewUrl;
};

class StoreLookupServer : public HttpStub {
public:
    ~StoreLookupServer() override { stop(); }

    // Publishes an application, replacing what was published under its identifier.
    void publish(StoreApp app);

protected:
    Answer answer(const std::string& target) override;

private:
    std::mutex mu_;
    std::map<std::string, StoreApp> apps_;
};

}  // namespace sim
