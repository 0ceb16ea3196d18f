/*
 * Registers listeners, carries events to the queues they chose, and keeps the dated log and the
 * guard around store writes. Registration and removal change one list under `mu`; an event copies
 * what it needs from that list under the lock, releases it, and posts one closure per listener.
 * When a closure runs it checks again that the client lives and the listener is still registered.
 * Changes of the conversation list take a second path, where signals still waiting for a listener
 * are merged into one.
 */
#include "platform/im/ClientImpl.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <utility>

#include "platform/im/LibraryThread.h"
#include "platform/im/PrivateFiles.h"

namespace im::detail {

ClientImpl::ClientImpl(Client& owner, Client::Options options)
    : owner(owner), options(std::move(options)), session(*this), messaging(*this), groups(*this), contacts(*this) {
    // The parameter has the member's name and was moved from in the initializer list, so the body
    // has to read this->options.
    if (makePrivateFolder(this->options.home)) narrowFolder(this->options.home);
    session.loadSettings();
}

// ---- listeners ------------------------------------------------------------------

bool ClientImpl::onOwnThread() const { return LibraryThread::current() || messaging.onOwnQueue(); }

void ClientImpl::answer(kit::DispatchQueue* queue, std::function<void()> fn) {
    (queue ? *queue : kit::mainQueue()).async(std::move(fn));
}

template <class D>
void ClientImpl::addListener(const std::shared_ptr<D>& delegate, kit::DispatchQueue* queue,
                             std::weak_ptr<D> Delegate::*ptr, const D* Delegate::*key) {
    // The two member pointers let one body serve both kinds of listener: ptr picks the weak
    // reference, key the plain address it is compared by. Adding a listener again only replaces
    // its queue.
    if (!delegate) return;
    std::lock_guard<std::mutex> l(mu);
    for (auto& d : delegates_)
        if (d.*key == delegate.get()) {
            // The same address may be a new listener where a dead one lived.
            d.*ptr = delegate;
            d.queue = queue;
            return;
        }
    Delegate d;
    d.*ptr = delegate;
    d.*key = delegate.get();
    d.queue = queue;
    delegates_.push_back(d);
}

template <class D>
void ClientImpl::notifyListeners(std::function<void(D&)> fn, std::weak_ptr<D> Delegate::*ptr,
                                 const D* Delegate::*key) {
    std::vector<Delegate> ds;
    {
        std::lock_guard<std::mutex> l(mu);
        ds = delegates_;
    }
    auto weakSelf = weak(*this);
    for (const auto& d : ds) {
        // An entry made for the other kind of listener has a null key here and is passed over.
        if (!(d.*key)) continue;
        answer(d.queue, [weakSelf, w = d.*ptr, k = d.*key, key, fn] {
            auto self = weakSelf.lock();
            if (!self) return;
            {
                // A delegate removed since the event was raised hears nothing.
                std::lock_guard<std::mutex> l(self->mu);
                if (std::none_of(self->delegates_.begin(), self->delegates_.end(),
                                 [&](const Delegate& x) { return x.*key == k; }))
                    return;
            }
            // Called after the lock's block has ended: mu is not recursive, so a listener that
            // calls back into the client would otherwise deadlock.
            if (auto p = w.lock()) fn(*p);
        });
    }
}

void ClientImpl::addDelegate(const std::shared_ptr<ChatDelegate>& delegate, kit::DispatchQueue* queue) {
    addListener(delegate, queue, &Delegate::chat, &Delegate::chatKey);
}

void ClientImpl::removeDelegate(const ChatDelegate* delegate) {
    std::lock_guard<std::mutex> l(mu);
    // Entries of device listeners have a null chatKey. Without the first test, removing a null
    // delegate would match and erase all of them.
    std::erase_if(delegates_, [&](const Delegate& d) { return d.chatKey && d.chatKey == delegate; });
}

void ClientImpl::addDeviceDelegate(const std::shared_ptr<DeviceDelegate>& delegate, kit::DispatchQueue* queue) {
    addListener(delegate, queue, &Delegate::device, &Delegate::deviceKey);
}

void ClientImpl::removeDeviceDelegate(const DeviceDelegate* delegate) {
    std::lock_guard<std::mutex> l(mu);
    std::erase_if(delegates_, [&](const Delegate& d) { return d.deviceKey && d.deviceKey == delegate; });
}

void ClientImpl::notify(std::function<void(ChatDelegate&)> fn) {
    notifyListeners(std::move(fn), &Delegate::chat, &Delegate::chatKey);
}

void ClientImpl::notifyChanged(bool unread) {
    struct Due {
        std::weak_ptr<ChatDelegate> chat;
        const ChatDelegate* key;
        std::shared_ptr<Changed> changed;
        kit::DispatchQueue* queue;
    };
    std::vector<Due> due;
    {
        std::lock_guard<std::mutex> l(mu);
        for (auto& d : delegates_) {
            if (!d.chatKey) continue;
            // Merged before the queued test, so a signal already on its way picks up the unread
            // change too. Three calls with false, true, false before the queue runs give one
            // closure that reports both events.
            d.changed->unread = d.changed->unread || unread;
            if (std::exchange(d.changed->queued, true)) continue;  // the one on its way tells this too
            due.push_back({d.chat, d.chatKey, d.changed, d.queue});
        }
    }
    auto weakSelf = weak(*this);
    for (auto& d : due) {
        answer(d.queue, [weakSelf, d] {
            auto self = weakSelf.lock();
            if (!self) return;
            bool unreadToo;
            {
                std::lock_guard<std::mutex> l(self->mu);
                // Cleared before the list is read below: a change made after this point posts a
                // new signal, and one made earlier is already in the list that gets read.
                d.changed->queued = false;
                unreadToo = std::exchange(d.changed->unread, false);
                if (std::none_of(self->delegates_.begin(), self->delegates_.end(),
                                 [&](const Delegate& x) { return x.chatKey == d.key; }))
                    return;
            }
            auto listener = d.chat.lock();
            if (!listener) return;
            auto list = self->messaging.conversations();
            if (unreadToo) listener->unreadCountChanged();
            listener->conversationListChanged(list);
        });
    }
}

void ClientImpl::notifyDevice(std::function<void(DeviceDelegate&)> fn) {
    notifyListeners(std::move(fn), &Delegate::device, &Delegate::deviceKey);
}

// ---- the log and the store ------------------------------------------------------

void ClientImpl::log(const std::string& line) {
    auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    char stamp[32];
    std::tm parts{};
    gmtime_r(&now, &parts);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &parts);
    std::lock_guard<std::mutex> l(mu);
    // The oldest line makes room for the new one, so the log holds at most 500 lines.
    if (log_.size() >= 500) log_.erase(log_.begin());
    log_.push_back(stamp + line);
}

std::string ClientImpl::logText() const {
    std::string text;
    std::lock_guard<std::mutex> l(mu);
    for (const auto& line : log_) text += line + "\n";
    return text;
}

std::optional<std::string> ClientImpl::storeQuietly(const std::function<void()>& write) {
    try {
        write();
        return std::nullopt;
    } catch (const std::exception& e) {
        log(std::string("the local store failed: ") + e.what());
        return std::string(e.what());
    }
}

}  // namespace im::detail
