#pragma once
// The SDK's function entry points: the only way the screens and the messaging
// side reach the SDK core.
//
// Texts are byte strings; callers pass UTF-8. Entry points that talk to the
// platform block the calling thread for one exchange (exchanges from all
// threads are serialised, so a caller may wait behind a heart-beat or a log-in).
// SdkLogin, SdkStartMonitoring and SdkStopPlayVideo answer later through the
// callback record, which must outlive every post that can reach it. Tree nodes
// belong to the SDK and are invalid once a log-in starts.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "VyrSDK/VyrService/CVyrCallBackManager.h"
#include "VyrSDK/VyrService/VyrPicture.h"
#include "VyrSDK/VyrService/Internal/FrameHeader.h"
#include "VyrSDK/VyrService/Internal/VyrSystemMessage.h"
#include "VyrSDK/VyrService/Internal/VyrTreeNodeData.h"
#include "VyrSDK/VyrService/Internal/VyrUserInfo.h"

// The look-up service: constants of the code, which the environment
// (VYR_LOOKUP_HOST, VYR_LOOKUP_PORT) overrides for tests and the demo.
inline constexpr const char* kVyrLookupHost = "127.0.0.1";
inline constexpr int kVyrLookupPort = 8001;
std::string VyrLookupHost();
int VyrLookupPort();

// ---- sign-in and session ----
// Main thread. Looks up the user's server, signs in and loads the node list;
// one code reaches the record's first selector (CodeSelector) on the main
// thread: 0, -1 no network or incomplete reply, -2 look-up failed or platform
// unreachable, -3 not sent, -4 no reply, -5 log-in refused, -9 node list refused.
void SdkLogin(const std::string& lookupHost, int lookupPort, const std::string& userName,
              const std::string& password, CVyrCallBackManager* callback);
void SdkLoginOff();
// 1 and the messaging account in the outputs, or -1.
int SdkRegisterMessagingAccount(std::string& userName, std::string& password);

// ---- device tree ----
VyrTreeNodeData* SdkGetRootNode();
// Appends the cameras of a node holding an organisational node: 0, -9, or -1..-4.
int SdkGetNodeSxt(VyrTreeNodeData* node);
VyrTreeNodeData* SdkPlayNext(VyrTreeNodeData* node, bool flag);
VyrTreeNodeData* SdkPlayPrev(VyrTreeNodeData* node, bool flag);
bool SdkGetSxtInfoById(const std::string& cameraId, std::string& relayHost, int32_t& relayPort);

// ---- live video ----
// Codes of the play record's first selector, called on an SDK thread: the
// stream parameters arrived; the relay cannot be reached, or it closed the
// connection and a refresh of the camera's relay address did not bring the
// play back; the video cannot be decoded on this machine (FFmpeg missing).
// A failed play stays started until it is stopped.
inline constexpr int kVyrPlayParams = 1;
inline constexpr int kVyrPlayRelayFailed = -2;
inline constexpr int kVyrPlayNoDecoder = -3;

// Main thread. A record given by plain pointer belongs to the caller, who must
// keep it until the stop of its play has reported. A shared record is kept by
// the SDK as long as it can still report to it: the play's records (every one
// given to SdkStartMonitoring or SdkSetPlayCallback while the play ran) and
// the stop's record live until the stop that ends the play has reported, so a
// screen may let its records go at any time, even in the middle of a play.
void SdkStartMonitoring(const VyrNetTreeSXT& sxt, bool isHistory, CVyrCallBackManager* callback);
void SdkStartMonitoring(const VyrNetTreeSXT& sxt, bool isHistory, std::shared_ptr<CVyrCallBackManager> callback);
void SdkSetPlayCallback(CVyrCallBackManager* callback);
void SdkSetPlayCallback(std::shared_ptr<CVyrCallBackManager> callback);
void SdkStopPlayVideo(CVyrCallBackManager* callback);
void SdkStopPlayVideo(std::shared_ptr<CVyrCallBackManager> callback);
void SdkPtzControl(int code);
// The pixel format of the pictures handed to the play callbacks from the next
// picture on (RGB24 until asked): a screen asks for the format its display
// shows as it is, so that the decoder's one conversion is the only one.
void SdkSetPictureFormat(VyrPictureFormat format);
FrameHeader SdkGetFrameInfo();

// ---- messaging profiles and notices ----
bool SdkFetchUserInfo(const std::string& userName, std::string& nick, std::string& head);
bool SdkFetchUserInfos(const std::string& userNames, std::vector<VyrUserInfo>& infos);
int SdkSetNickNameAndHeadImage(const std::string& userName, const std::string& nick, const std::string& head);
bool SdkFetchSystemMessages(const std::string& groupIds, std::vector<VyrSystemMessage>& messages);
