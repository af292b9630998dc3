#pragma once
// The one record of what the PC side holds down. The kernel drops a press of
// a key that is already down, so a press of a held key first sends its
// release: every press reaches applications as a press. Whatever is still
// held is released before the backend goes away.
//
// Events go out only while the user's session is in front: a virtual device
// stays writable after a switch to another user, whose session would then
// get the keys. The switch to the background releases what is held, and
// every event until the session is in front again is dropped; the same lock
// orders the switch against events in flight from other threads.

#include <bitset>
#include <memory>
#include <mutex>
#include <set>

#include "actions/injector.h"

namespace pelorix {

class KeyStateInjector : public InputInjector {
  public:
    explicit KeyStateInjector(std::unique_ptr<InputInjector> backend);
    ~KeyStateInjector() override;
    KeyStateInjector(const KeyStateInjector&) = delete;
    KeyStateInjector& operator=(const KeyStateInjector&) = delete;

    void Key(int vk, bool down) override;
    void Button(MouseButton button, bool down) override;
    // Releases every key and button still held.
    void ReleaseAll();
    // The session went to the background (false) or came to the front (true).
    // Going to the background releases everything held first. True when this
    // changed the state (for one word in the log each way).
    bool SetSessionActive(bool active);
    bool sessionActive() const;
    bool Holds(int vk) const;

  private:
    void ReleaseAllLocked();

    // Marks vk held; false when it was held already.
    bool MarkHeld(int vk);
    void MarkReleased(int vk);

    std::unique_ptr<InputInjector> backend_;
    mutable std::mutex mutex_;
    // The held keys: virtual-key codes (0 ... 255) as bits, so a press
    // allocates nothing; any other number in the set.
    std::bitset<256> keyBits_;
    std::set<int> otherKeys_;
    std::bitset<3> buttons_;  // by MouseButton
    bool active_ = true;
};

}  // namespace pelorix
