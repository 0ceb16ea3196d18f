#pragma once
// Callbacks that reach an object only while it lives. A screen hands out
// actions, timer blocks and completions that may run after it is gone; each
// holds the screen weakly and does nothing once it has been destroyed.
//
//   rebuild_ = kit::RunLoop::main().after(0.5, kit::weakCallback(*this, &MonitorIndexController::loadData));
//   button->addTarget(kit::weakCallback(*this, [](MonitorButton& self, kit::Control&) { self.hideSelf(); }), ...);
//
// `self` is held by a shared pointer and derives from some
// std::enable_shared_from_this<Base> (kit::Responder, kit::GestureRecognizer,
// ...); the callback sees it as its own class. A callable that is not a member
// function takes the object as its first argument. Arguments are forwarded as
// the caller passes them; a result is dropped, so the callback returns nothing
// whether the object lives or not. Made before `self` is held by a shared
// pointer (in a constructor), the callback never runs its target.

#include <functional>
#include <memory>
#include <utility>

namespace kit {

// `self`, weakly, as its own class.
template <class T>
std::weak_ptr<T> weakSelf(T& self) {
    return std::static_pointer_cast<T>(self.weak_from_this().lock());
}

template <class T, class F>
auto weakCallback(T& self, F f) {
    return [weak = weakSelf(self), f = std::move(f)](auto&&... args) {
        if (auto locked = weak.lock()) (void)std::invoke(f, *locked, std::forward<decltype(args)>(args)...);
    };
}

}  // namespace kit
