#include "VyrSDK/MessagingService/UI/contacts/RealtimeSearchUtil.h"

RealtimeSearchUtil& RealtimeSearchUtil::currentUtil() {
    // Leaked on purpose: searches may still be queued while the process ends.
    static RealtimeSearchUtil* util = new RealtimeSearchUtil();
    return *util;
}

RealtimeSearchUtil::RealtimeSearchUtil() : queue_(kit::makeSerialQueue(kQueueLabel)) {}

bool RealtimeSearchUtil::realtimeSearchString(std::string_view searchText, std::string_view text) {
    if (searchText.empty()) return true;
    if (text.empty()) return false;
    return kit::lowercase(text).find(kit::lowercase(searchText)) != std::string::npos;
}
