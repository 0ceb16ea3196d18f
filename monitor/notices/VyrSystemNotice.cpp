/*
 * Copies platform messages into notices and moves lists of notices to and from archive bytes.
 * archiveList codes each notice as a dictionary and archives the array; unarchiveList goes the
 * other way and drops the whole list if one item is not a dictionary. The dictionary keys are
 * spelled out in both encodeWithCoder and initWithCoder and have to match.
 */
#include "monitor/notices/VyrSystemNotice.h"

#include "platform/kit/storage/Archiver.h"

namespace {

// Returns a reference, so the fallback is a static that outlives the call; a found text lives
// inside d and is valid only as long as d is.
const std::string& textField(const kit::Dictionary& d, const char* key) {
    static const std::string empty;
    auto it = d.find(key);
    return it != d.end() && it->second.isText() ? it->second.asText() : empty;
}

}  // namespace

// The message gives no read flag, so unRead keeps its default of false; the loader sets it
// afterwards.
VyrSystemNotice::VyrSystemNotice(const VyrSystemMessage& m)
    : noticeId(m.m_strTipId),
      noticeKindId(m.m_strTipKindId),
      noticeKindName(m.m_strTipKindName),
      noticeGroupId(m.m_strTipGroupId),
      noticeTitle(m.m_strTipTitle),
      noticeDateTime(m.m_strTipDatetime) {}

kit::Value VyrSystemNotice::encodeWithCoder() const {
    return kit::Dictionary{{"noticeId", noticeId},           {"noticeKindId", noticeKindId},
                           {"noticeKindName", noticeKindName}, {"noticeGroupId", noticeGroupId},
                           {"noticeTitle", noticeTitle},       {"noticeDateTime", noticeDateTime},
                           {"unRead", unRead}};
}

std::optional<VyrSystemNotice> VyrSystemNotice::initWithCoder(const kit::Value& coded) {
    if (!coded.isDictionary()) return std::nullopt;
    const auto& d = coded.asDictionary();
    VyrSystemNotice n;
    n.noticeId = textField(d, "noticeId");
    n.noticeKindId = textField(d, "noticeKindId");
    n.noticeKindName = textField(d, "noticeKindName");
    n.noticeGroupId = textField(d, "noticeGroupId");
    n.noticeTitle = textField(d, "noticeTitle");
    n.noticeDateTime = textField(d, "noticeDateTime");
    auto it = d.find("unRead");
    n.unRead = it != d.end() && it->second.isBool() && it->second.asBool();
    return n;
}

std::optional<kit::Data> VyrSystemNotice::archiveList(const std::vector<VyrSystemNotice>& notices) {
    kit::Array list;
    list.reserve(notices.size());
    for (const auto& n : notices) list.push_back(n.encodeWithCoder());
    return kit::Archiver::archivedData(kit::Value(std::move(list)));
}

std::optional<std::vector<VyrSystemNotice>> VyrSystemNotice::unarchiveList(const kit::Data& bytes) {
    auto root = kit::Archiver::unarchiveValue(bytes);
    if (!root || !root->isArray()) return std::nullopt;
    // An archived empty array gives an empty list, which callers can tell from the nothing of
    // unreadable bytes.
    std::vector<VyrSystemNotice> notices;
    for (const auto& item : root->asArray()) {
        auto n = initWithCoder(item);
        if (!n) return std::nullopt;  // not a list we wrote
        notices.push_back(std::move(*n));
    }
    return notices;
}
