#include "actions/key_state_injector.h"

namespace pelorix {

KeyStateInjector::KeyStateInjector(std::unique_ptr<InputInjector> backend)
    : backend_(std::move(backend)) {}

KeyStateInjector::~KeyStateInjector() {
    ReleaseAll();
}

void KeyStateInjector::Key(int vk, bool down) {
    std::lock_guard guard(mutex_);
    if (!active_)
        return;
    if (down) {
        if (!keys_.insert(vk).second)
            backend_->Key(vk, false);
    } else {
        keys_.erase(vk);
    }
    backend_->Key(vk, down);
}

void KeyStateInjector::Button(MouseButton button, bool down) {
    std::lock_guard guard(mutex_);
    if (!active_)
        return;
    if (down) {
        if (!buttons_.insert(button).second)
            backend_->Button(button, false);
    } else {
        buttons_.erase(button);
    }
    backend_->Button(button, down);
}

void KeyStateInjector::ReleaseAll() {
    std::lock_guard guard(mutex_);
    ReleaseAllLocked();
}

void KeyStateInjector::ReleaseAllLocked() {
    for (const int vk : keys_)
        backend_->Key(vk, false);
    for (const MouseButton button : buttons_)
        backend_->Button(button, false);
    keys_.clear();
    buttons_.clear();
}

bool KeyStateInjector::SetSessionActive(bool active) {
    std::lock_guard guard(mutex_);
    if (active == active_)
        return false;
    // Nothing is held while in the background, so coming back has nothing to restore.
    if (!active)
        ReleaseAllLocked();
    active_ = active;
    return true;
}

bool KeyStateInjector::sessionActive() const {
    std::lock_guard guard(mutex_);
    return active_;
}

bool KeyStateInjector::Holds(int vk) const {
    std::lock_guard guard(mutex_);
    return keys_.contains(vk);
}

}  // namespace pelorix
