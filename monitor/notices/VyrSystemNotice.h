#pragma once
// One platform notice as the screens hold it, with a read flag of this device.
// Archived as a dictionary under its field names; two notices are equal when
// their ids are.

#include <optional>
#include <string>
#include <vector>

#include "VyrSDK/VyrService/VyrSdkApi.h"
#include "platform/kit/runtime/Value.h"

class VyrSystemNotice {
public:
    VyrSystemNotice() = default;
    explicit VyrSystemNotice(const VyrSystemMessage& message);

    std::string noticeId;
    std::string noticeKindId;
    std::string noticeKindName;
    std::string noticeGroupId;
    std::string noticeTitle;
    std::string noticeDateTime;
    bool unRead = false;

    bool isEqual(const VyrSystemNotice& other) const { return noticeId == other.noticeId; }

    kit::Value encodeWithCoder() const;
    // Nothing when the value is not a dictionary; a missing or mistyped field
    // reads as the empty text (or not unread).
    static std::optional<VyrSystemNotice> initWithCoder(const kit::Value& coded);

    // A list as the cache keeps it, and back; nothing when the bytes are not
    // such an archive (a damaged or foreign file).
    static std::optional<kit::Data> archiveList(const std::vector<VyrSystemNotice>& notices);
    static std::optional<std::vector<VyrSystemNotice>> unarchiveList(const kit::Data& bytes);
};
