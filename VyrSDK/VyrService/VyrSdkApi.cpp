// Entry points of sign-in, device tree, messaging profiles and notices. The
// play entry points live with the play side.
#include "VyrSDK/VyrService/VyrSdkApi.h"

#include <cstdio>
#include <cstdlib>

#include "VyrSDK/VyrService/Internal/CVyrPlayManager.h"
#include "VyrSDK/VyrService/Internal/Global.h"
#include "VyrSDK/VyrService/Internal/PlatformClient.h"
#include "VyrSDK/VyrService/NSGetServerByHttp.h"

// A variable set to empty text counts as unset.
std::string VyrLookupHost() {
    const char* env = std::getenv("VYR_LOOKUP_HOST");
    return env && *env ? env : kVyrLookupHost;
}

int VyrLookupPort() {
    // atoi gives 0 for text that does not begin with a number, so such a value falls back to the
    // constant, as 0, a negative number or 70000 does. Trailing text is ignored: "80x" gives 80.
    const char* env = std::getenv("VYR_LOOKUP_PORT");
    int port = env ? std::atoi(env) : 0;
    return port > 0 && port < 65536 ? port : kVyrLookupPort;
}

void SdkLogin(const std::string& lookupHost, int lookupPort, const std::string& userName, const std::string& password,
              CVyrCallBackManager* callback) {
    std::printf("\n***************************\nVyrSDK v0.17 14.12.10**********************\n");
    // Stored before the look-up starts, because StartGetServerInfo reads the host, port and user
    // name back from the session.
    Global::Instance()->SetSession(Global::Session{userName, password, lookupHost, lookupPort});
    // The same record serves both stages: the look-up reports its own failure to it, or hands it
    // on to StartLogin.
    CVyrPlayManager::GetInstance()->GetServer()->StartGetServerInfo(callback);
}

void SdkLoginOff() { CVyrPlayManager::GetInstance()->LogOff(); }

int SdkRegisterMessagingAccount(std::string& userName, std::string& password) {
    return PlatformClient::Instance().RegisterMessagingAccount(userName, password);
}

VyrTreeNodeData* SdkGetRootNode() { return Global::Instance()->RootNode(); }

int SdkGetNodeSxt(VyrTreeNodeData* node) { return PlatformClient::Instance().GetNodeSxt(node); }

// The flag is ignored here and in SdkPlayPrev; the neighbour depends on the node alone.
VyrTreeNodeData* SdkPlayNext(VyrTreeNodeData* node, bool) { return Global::GetNextSxt(node); }

VyrTreeNodeData* SdkPlayPrev(VyrTreeNodeData* node, bool) { return Global::GetPrevSxt(node); }

bool SdkGetSxtInfoById(const std::string& cameraId, std::string& relayHost, int32_t& relayPort) {
    return PlatformClient::Instance().GetSxtInfoById(cameraId, relayHost, relayPort);
}

bool SdkFetchUserInfo(const std::string& userName, std::string& nick, std::string& head) {
    return PlatformClient::Instance().FetchUserInfo(userName, nick, head);
}

// Reaches the FetchUserInfo overload that fills a vector, where SdkFetchUserInfo uses the one with
// separate texts for a single user.
bool SdkFetchUserInfos(const std::string& userNames, std::vector<VyrUserInfo>& infos) {
    return PlatformClient::Instance().FetchUserInfo(userNames, infos);
}

int SdkSetNickNameAndHeadImage(const std::string& userName, const std::string& nick, const std::string& head) {
    return PlatformClient::Instance().SetNickNameAndHeadImage(userName, nick, head);
}

bool SdkFetchSystemMessages(const std::string& groupIds, std::vector<VyrSystemMessage>& messages) {
    return PlatformClient::Instance().FetchSystemMessages(groupIds, messages);
}
