#pragma once
// Page and pointer state of the main window. The user-interface thread owns
// it; the values a worker (blink, LED preview) reads or writes are atomics.

#include <atomic>
#include <cstdint>
#include <string>

namespace pelorix {

enum class Page : std::uint8_t { Main = 0, Advanced = 1, Color = 2 };

// Hover index meaning "no region under the pointer".
inline constexpr int kNoRegion = 255;

struct UiState {
    // Polled by the blink and the LED preview to know when to end.
    std::atomic<Page> page{Page::Main};

    // Indexes into mainRegions, advancedRegions and colorRegions, or kNoRegion.
    int hoverMain = kNoRegion;
    int hoverAdv = kNoRegion;
    int hoverColor = kNoRegion;
    // The hover indexes the last hover repaint showed, so a change repaints once.
    int paintedMain = kNoRegion;
    int paintedAdv = kNoRegion;
    int paintedColor = kNoRegion;
    // The left button went down over a region and has not been released.
    bool pressed = false;

    // mainRegions index 25 ... 30 of the button whose function menu opened last.
    int editedButtonRegion = 0;
    // The toolkit layer sets it when it creates the function menu; a press on
    // the main page clears it with the menu.
    bool functionMenuOpen = false;
    // Owned by macro recording; pointer input and painting only read it.
    bool recording = false;
    // Why the profile in use last changed by itself (an application rule);
    // shown on the status line while the mouse needs no click. User-interface thread.
    std::string statusNote;

    // LED preview of the colour page: 0 blue, 1 pink, 2 red, 3 purple.
    std::atomic<int> ledPreviewColor{0};
    // The preview shows the unlit picture.
    std::atomic<bool> ledPreviewDark{false};
    // At most one preview runs: starters take this with TryStartLedPreview.
    std::atomic<bool> ledPreviewRunning{false};

    // Test-and-set as one step: true when the caller now owns the one preview.
    bool TryStartLedPreview() { return !ledPreviewRunning.exchange(true); }
};

}  // namespace pelorix
