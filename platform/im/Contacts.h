#pragma once
// The client's contacts: the list as the store keeps it, friend requests and
// their answers, and the black list. The local list is updated before a
// completion runs or a listener hears of a change.

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/im/Client.h"

namespace im::detail {

class ClientImpl;

class Contacts {
public:
    explicit Contacts(ClientImpl& d) : d_(d) {}

    std::vector<Contact> contacts() const;
    void fetchContacts(std::function<void(std::vector<Contact>, OptError)> completion, kit::DispatchQueue* queue);
    OptError sendFriendRequest(const std::string& user, const std::string& message);
    OptError acceptFriendRequest(const std::string& user);
    OptError rejectFriendRequest(const std::string& user, const std::string& reason);
    OptError removeContact(const std::string& user, bool removeFromServer);
    std::vector<std::string> blockedUsers() const;
    OptError blockUser(const std::string& user);
    OptError unblockUser(const std::string& user);

    // After sign-in: the black list, and the contacts when the application asked for them.
    void refreshBlocked();
    void refreshOnSignIn();
    // The other user answered our request: the list is fetched again, then the listeners hear the answer.
    void answered(const std::string& user, bool accepted);
    // The other user removed us.
    void removedBy(const std::string& user);

private:
    static std::vector<Contact> fromWire(const nlohmann::json& list);
    void storeList(const nlohmann::json& body);
    void editBlocked(const std::function<void(std::vector<std::string>&)>& edit);

    ClientImpl& d_;
};

}  // namespace im::detail
