#pragma once
// The private side of im::Client, behind its d-pointer: the options, the one
// lock over the client's state, the listeners, the log, and the owned parts
// the public functions forward to:
//   Session    sign-in, the link and its reconnection, requests (Session.h)
//   Messaging  conversations, sending, receiving, attachments (Messaging.h)
//   Groups     the user's groups and the group operations (Groups.h)
//   Contacts   contacts, friend requests and the black list (Contacts.h)
// and the table of server events (ClientEvents.cpp). Only the library's own
// sources include it.
//
// Lock: `mu` guards every part's state; no part holds it while calling out
// (listeners, the store, the link). Work that runs later (answers, queued
// sends and downloads) holds a part weakly through the client (WeakPart), so
// it does nothing once the client is gone and keeps the client alive while it
// runs, as holding the client itself would.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/im/AudioDevice.h"
#include "platform/im/Client.h"
#include "platform/im/Contacts.h"
#include "platform/im/Groups.h"
#include "platform/im/Messaging.h"
#include "platform/im/Session.h"

namespace im::detail {

template <class T>
class WeakPart {
public:
    WeakPart(std::weak_ptr<Client> owner, T* part) : owner_(std::move(owner)), part_(part) {}
    // The part with the whole client kept alive, or null once the client is gone.
    std::shared_ptr<T> lock() const {
        auto owner = owner_.lock();
        return owner ? std::shared_ptr<T>(std::move(owner), part_) : nullptr;
    }

private:
    std::weak_ptr<Client> owner_;
    T* part_;
};

inline Error notSignedIn() { return Error{kErrorNotSignedIn, "未登录"}; }

class ClientImpl {
public:
    ClientImpl(Client& owner, Client::Options options);
    ClientImpl(const ClientImpl&) = delete;
    ClientImpl& operator=(const ClientImpl&) = delete;

    Client& owner;
    const Client::Options options;
    mutable std::mutex mu;
    Session session;
    Messaging messaging;
    Groups groups;
    Contacts contacts;
    AudioDevice audio;  // main thread
    std::atomic<bool> background{false};
    std::atomic<int> soundCount{0};
    std::atomic<int> vibrationCount{0};

    template <class T>
    WeakPart<T> weak(T& part) const {
        return WeakPart<T>(owner.weak_from_this(), &part);
    }
    // For work that must finish even if every other holder lets go.
    template <class T>
    std::shared_ptr<T> strong(T& part) const {
        return std::shared_ptr<T>(owner.shared_from_this(), &part);
    }

    // Listeners: held weakly; each hears its events on its queue (nullptr: main).
    void addDelegate(const std::shared_ptr<ChatDelegate>& delegate, kit::DispatchQueue* queue);
    void removeDelegate(const ChatDelegate* delegate);
    void addDeviceDelegate(const std::shared_ptr<DeviceDelegate>& delegate, kit::DispatchQueue* queue);
    void removeDeviceDelegate(const DeviceDelegate* delegate);
    void notify(std::function<void(ChatDelegate&)> fn);
    // The conversation list changed (and the unread counts, when `unread`):
    // each chat listener hears it with the list as it is when it runs, once
    // for every such change made since it last heard one, however many.
    void notifyChanged(bool unread);
    void notifyDevice(std::function<void(DeviceDelegate&)> fn);
    // Runs fn later on queue (nullptr: the main queue), never inline. The
    // application's completion is moved into fn, not copied: what it holds (a
    // screen, perhaps its last reference) is then let go on that queue, never on
    // the library's threads.
    static void answer(kit::DispatchQueue* queue, std::function<void()> fn);

    // The uploadable log: the newest lines, each with its time.
    void log(const std::string& line);
    std::string logText() const;
    // Runs a write to the local store; what it throws (a full disk, a failing
    // file) is logged and returned as the reason instead of reaching the caller.
    std::optional<std::string> storeQuietly(const std::function<void()>& write);
    std::shared_ptr<LocalStore> store() const { return session.store(); }
    // Whether the calling thread is one the client's teardown waits for.
    bool onOwnThread() const;

private:
    // A change signal on its way to one listener, and what it tells (mu).
    struct Changed {
        bool queued = false;
        bool unread = false;
    };
    struct Delegate {
        std::weak_ptr<ChatDelegate> chat;
        const ChatDelegate* chatKey = nullptr;
        std::shared_ptr<Changed> changed = std::make_shared<Changed>();
        std::weak_ptr<DeviceDelegate> device;
        const DeviceDelegate* deviceKey = nullptr;
        kit::DispatchQueue* queue = nullptr;
    };
    template <class D>
    void addListener(const std::shared_ptr<D>& delegate, kit::DispatchQueue* queue, std::weak_ptr<D> Delegate::*ptr,
                     const D* Delegate::*key);
    template <class D>
    void notifyListeners(std::function<void(D&)> fn, std::weak_ptr<D> Delegate::*ptr, const D* Delegate::*key);

    std::vector<Delegate> delegates_;  // mu
    std::vector<std::string> log_;     // mu
};

// Hands a server event of the session `generation` to its handler (ClientEvents.cpp).
// False when the event is malformed: the link is then dropped.
bool handleEvent(ClientImpl& d, uint64_t generation, const nlohmann::json& ev);

}  // namespace im::detail
