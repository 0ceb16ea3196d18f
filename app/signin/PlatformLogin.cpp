#include "app/signin/PlatformLogin.h"

#include "VyrSDK/VyrService/VyrSdkApi.h"
#include "platform/kit/runtime/NotificationCenter.h"

void PlatformLogin::start(const std::string& username, const std::string& password, CVyrCallBackManager* callback) {
    kit::NotificationCenter::defaultCenter().post(kWillStartNotification);
    SdkLogin(VyrLookupHost(), VyrLookupPort(), username, password, callback);
}
