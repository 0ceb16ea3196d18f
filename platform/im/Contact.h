#pragma once
// A contact record of the local contact list: the other user's name, the
// follow state (0 = not a contact yet; 3 = contacts both ways) and whether a
// friend request of ours waits for their answer.

#include <string>

namespace im {

struct Contact {
    static constexpr int kFollowNone = 0;
    static constexpr int kFollowBoth = 3;

    std::string username;
    int followState = kFollowNone;
    bool isPendingApproval = false;

    static Contact fromUsername(const std::string& name) { return Contact{name, kFollowNone, false}; }
    bool operator==(const Contact&) const = default;
};

}  // namespace im
