/*
 * Guards every field access with recordMutex() and returns copies, so no caller keeps a reference
 * into a record that setFields may replace. The mutex is not recursive: calling one of these
 * methods while holding it would deadlock.
 */
#include "platform/im/Group.h"

#include "platform/im/Message.h"

namespace im {

namespace {
using Lock = std::lock_guard<std::mutex>;
}

GroupPtr Group::fromId(const std::string& groupId) {
    auto g = std::make_shared<Group>();
    // No lock is needed, as no other thread can know this new record yet.
    g->f_.id = groupId;
    return g;
}

std::string Group::groupId() const { Lock l(recordMutex()); return f_.id; }
std::string Group::subject() const { Lock l(recordMutex()); return f_.subject; }
std::string Group::description() const { Lock l(recordMutex()); return f_.description; }
std::string Group::owner() const { Lock l(recordMutex()); return f_.owner; }
std::vector<std::string> Group::occupants() const { Lock l(recordMutex()); return f_.occupants; }
int Group::occupantsCount() const { Lock l(recordMutex()); return f_.count; }
bool Group::isPublic() const { Lock l(recordMutex()); return f_.isPublic; }
GroupStyleSetting Group::styleSetting() const { Lock l(recordMutex()); return f_.setting; }
bool Group::isPushNotificationEnabled() const { Lock l(recordMutex()); return f_.pushEnabled; }
bool Group::isBlocked() const { Lock l(recordMutex()); return f_.blocked; }
// One consistent snapshot; separate getter calls may straddle a setFields.
Group::Fields Group::fields() const { Lock l(recordMutex()); return f_; }
void Group::setFields(const Fields& f) { Lock l(recordMutex()); f_ = f; }

}  // namespace im
