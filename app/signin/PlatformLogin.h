#pragma once
// Every platform log-in of the screens starts here. The SDK frees its device
// tree as a log-in starts, so the screens that hold rows pointing into the tree
// are told first ("platformLoginWillStart", posted on the main thread) and drop
// them before the tree goes.

#include <string>

class CVyrCallBackManager;

struct PlatformLogin {
    static constexpr const char* kWillStartNotification = "platformLoginWillStart";
    static void start(const std::string& username, const std::string& password, CVyrCallBackManager* callback);
};
