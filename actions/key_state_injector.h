#pragma once
// The one record of what the PC side holds down. The kernel drops a press of
// a key that is already down, so a press of a held key first sends its
// release: every press reaches applications as a press. Whatever is still
// held is released before the backend goes away.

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
    bool Holds(int vk) const;

  private:
    std::unique_ptr<InputInjector> backend_;
    mutable std::mutex mutex_;
    std::set<int> keys_;
    std::set<MouseButton> buttons_;
};

}  // namespace pelorix
