#pragma once
// The names of the router events that views of the chat screen send up the
// responder chain (kit::Responder::routerEvent) instead of acting on a tap.
// Each name's text is the name itself. User-info keys: "message" holds the
// MessageModelPtr shown, "url" (text links) the link as a std::string, and
// "kShouldResendCell" the resend button's cell (std::shared_ptr<EMChatViewCell>).

inline constexpr const char* kRouterEventTextURLTapEventName = "kRouterEventTextURLTapEventName";
inline constexpr const char* kRouterEventImageBubbleTapEventName = "kRouterEventImageBubbleTapEventName";
inline constexpr const char* kRouterEventChatCellVideoTapEventName = "kRouterEventChatCellVideoTapEventName";
inline constexpr const char* kRouterEventAudioBubbleTapEventName = "kRouterEventAudioBubbleTapEventName";
inline constexpr const char* kRouterEventLocationBubbleTapEventName = "kRouterEventLocationBubbleTapEventName";
inline constexpr const char* kResendButtonTapEventName = "kResendButtonTapEventName";
inline constexpr const char* kRouterEventChatHeadImageTapEventName = "kRouterEventChatHeadImageTapEventName";
inline constexpr const char* kRouterEventChatCellBubbleTapEventName = "kRouterEventChatCellBubbleTapEventName";

inline constexpr const char* kRouterEventMessageKey = "message";
inline constexpr const char* kRouterEventURLKey = "url";
inline constexpr const char* kRouterEventResendCellKey = "kShouldResendCell";
