// The notice cache from bytes: a cached list is a file that anything may have
// written. Whatever the bytes, reading gives a list or nothing; a list read
// back is stored and read again unchanged. The same bytes as a user name give
// a cache name that stays one safe path component.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/core/SafePath.h"
#include "monitor/notices/VyrSystemNotice.h"
#include "monitor/notices/VyrSystemNoticeLoader.h"

namespace {

bool same(const std::vector<VyrSystemNotice>& a, const std::vector<VyrSystemNotice>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].noticeId != b[i].noticeId || a[i].noticeKindId != b[i].noticeKindId ||
            a[i].noticeKindName != b[i].noticeKindName || a[i].noticeGroupId != b[i].noticeGroupId ||
            a[i].noticeTitle != b[i].noticeTitle || a[i].noticeDateTime != b[i].noticeDateTime ||
            a[i].unRead != b[i].unRead)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const kit::Data bytes(data, data + size);
    if (auto list = VyrSystemNotice::unarchiveList(bytes)) {
        auto again = VyrSystemNotice::archiveList(*list);
        if (!again) std::abort();
        auto back = VyrSystemNotice::unarchiveList(*again);
        if (!back || !same(*list, *back)) std::abort();
    }
    const std::string user(reinterpret_cast<const char*>(data), size);
    if (!user.empty()) {
        const std::string name = VyrSystemNoticeLoader::cacheNameForUser(user);
        if (!SafePath::isSafeComponent(name) || !SafePath::isSafeComponent(VyrSystemNoticeLoader::cacheKeyForUser(user)))
            std::abort();
    }
    return 0;
}
