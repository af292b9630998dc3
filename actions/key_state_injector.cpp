/*
 * Passes key and button events on to a wrapped backend and records what is down as it goes. Each
 * event takes the mutex, checks the session flag, updates the record and only then reaches the
 * backend, so threads cannot leave the two out of step. Destruction and the switch to the
 * background both walk that record, send a release for each entry and empty it.
 */
#include "actions/key_state_injector.h"

namespace pelorix {

KeyStateInjector::KeyStateInjector(std::unique_ptr<InputInjector> backend)
    : backend_(std::move(backend)) {}

KeyStateInjector::~KeyStateInjector() {
    // Members are destroyed after this body, so backend_ still exists to take the releases.
    ReleaseAll();
}

// The caller holds mutex_. Code 65 lands in the bits, -1 or 300 in the set.
bool KeyStateInjector::MarkHeld(int vk) {
    if (vk >= 0 && static_cast<std::size_t>(vk) < keyBits_.size()) {
        const bool was = keyBits_.test(static_cast<std::size_t>(vk));
        keyBits_.set(static_cast<std::size_t>(vk));
        return !was;
    }
    return otherKeys_.insert(vk).second;
}

void KeyStateInjector::MarkReleased(int vk) {
    if (vk >= 0 && static_cast<std::size_t>(vk) < keyBits_.size())
        keyBits_.reset(static_cast<std::size_t>(vk));
    else
        otherKeys_.erase(vk);
}

void KeyStateInjector::Key(int vk, bool down) {
    std::lock_guard guard(mutex_);
    if (!active_)
        return;
    if (down) {
        // Pressing 65 twice sends down, up, down.
        if (!MarkHeld(vk))
            backend_->Key(vk, false);
    } else {
        MarkReleased(vk);
    }
    backend_->Key(vk, down);
}

void KeyStateInjector::Button(MouseButton button, bool down) {
    std::lock_guard guard(mutex_);
    if (!active_)
        return;
    // The enumerator's value is the index; the bitset throws for anything above 2.
    const auto bit = static_cast<std::size_t>(button);
    if (down) {
        if (buttons_.test(bit))
            backend_->Button(button, false);
        buttons_.set(bit);
    } else {
        buttons_.reset(bit);
    }
    backend_->Button(button, down);
}

void KeyStateInjector::ReleaseAll() {
    std::lock_guard guard(mutex_);
    ReleaseAllLocked();
}

// Needs mutex_ held already: SetSessionActive calls this under its own lock, and locking the
// non-recursive mutex again would deadlock.
void KeyStateInjector::ReleaseAllLocked() {
    // Keys in ascending order of their codes, then the buttons.
    for (auto it = otherKeys_.begin(); it != otherKeys_.end() && *it < 0; ++it)
        backend_->Key(*it, false);
    for (std::size_t vk = 0; vk < keyBits_.size(); ++vk) {
        if (keyBits_.test(vk))
            backend_->Key(static_cast<int>(vk), false);
    }
    // With -1, 65 and 300 held, this loop comes last and sends 300.
    for (auto it = otherKeys_.lower_bound(0); it != otherKeys_.end(); ++it)
        backend_->Key(*it, false);
    for (const MouseButton button : {MouseButton::Left, MouseButton::Right, MouseButton::Middle}) {
        if (buttons_.test(static_cast<std::size_t>(button)))
            backend_->Button(button, false);
    }
    keyBits_.reset();
    otherKeys_.clear();
    buttons_.reset();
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
    if (vk >= 0 && static_cast<std::size_t>(vk) < keyBits_.size())
        return keyBits_.test(static_cast<std::size_t>(vk));
    return otherKeys_.contains(vk);
}

}  // namespace pelorix
