#pragma once
// The JSON message types the SDK exchanges with the platform's logical server
// (realm 11) and with a camera relay (realm 2). Every message the SDK builds
// takes its type from here and the relay's messages are read by these, so the
// lists below are all it sends and reads: a test pairs them with the tables of
// the servers it talks to. A type added here goes into its list as well.

#include <array>

enum PlatformMessageType : int {
    kPlatformHeartBeat = 1,
    kPlatformLogIn = 2,
    kPlatformNodeList = 3,
    kPlatformNodeCameras = 4,
    kPlatformCameraById = 5,
    kPlatformNotices = 60,
    kPlatformMessagingAccount = 400,
    kPlatformUserInfos = 402,
    kPlatformNickAndHead = 403,
};

enum RelayMessageType : int {
    kRelayHeartBeat = 0,
    kRelayPlay = 1,
    kRelayPtz = 8,
    kRelayStreamParams = 10,
};

// What the SDK sends to the platform.
inline constexpr std::array kPlatformRequests = {
    kPlatformHeartBeat,   kPlatformLogIn,      kPlatformNodeList,         kPlatformNodeCameras,
    kPlatformCameraById,  kPlatformNotices,    kPlatformMessagingAccount, kPlatformUserInfos,
    kPlatformNickAndHead,
};
// What it sends to a relay, and what it reads from one.
inline constexpr std::array kRelayRequests = {kRelayHeartBeat, kRelayPlay, kRelayPtz};
inline constexpr std::array kRelayReadMessages = {kRelayStreamParams};
