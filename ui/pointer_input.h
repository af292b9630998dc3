#pragma once
// Pointer input on the main window without the toolkit: hover tracking,
// the press and release tables of the three pages and the page switches.
// Configuration and page changes are applied here; everything that needs the
// toolkit, a file or the mouse comes back as a list of commands that the
// window carries out in order.

#include <cstdint>
#include <span>
#include <vector>

#include "actions/driver_state.h"
#include "config/language.h"
#include "config/mouse_config.h"
#include "device/handshake.h"
#include "skin/skin_layout.h"
#include "skin/skin_point.h"
#include "skin/skin_regions.h"
#include "ui/ui_state.h"

namespace pelorix {

// Last hit-tested index of each region list.
inline constexpr int kLastMainPageRegion = main_region::kLastHitTested;
inline constexpr int kLastSharedBarRegion = main_region::kSharedBar.last;
inline constexpr int kLastAdvancedRegion = advanced_region::kLastHitTested;
inline constexpr int kLastColorRegion = color_region::kLastHitTested;

// Longest fire interval in milliseconds.
inline constexpr std::int32_t kMaxFireTime = 300;

// What a repaint covers. The paint region spares the advanced page's edit and
// list controls, so they do not flicker.
enum class RepaintArea : std::uint8_t { WholeWindow, PaintRegion };

// What the window does when the page changes; the page is already set.
struct PageSwitch {
    Page page = Page::Main;
    bool startBlink = false;       // blinkThreadRunning was taken for it
    bool startLedPreview = false;  // ledPreviewRunning was taken for it
    // The four child controls of the advanced page: destroy their windows in
    // the order repeat count, macro name, macro list, event list.
    bool destroyChildControls = false;
    // Create their windows, repaint, refill the macro list, repaint.
    bool createChildControls = false;

    friend bool operator==(const PageSwitch&, const PageSwitch&) = default;
};

enum class UiCommandKind : std::uint8_t {
    Repaint,            // area; synchronous when it follows a hover change
    CloseFunctionMenu,  // destroy the function menu (its submenu goes with it)
    // Menu of button `slot`, below `region`: after the left-click warning when
    // needsWarning (Cancel ends it); then set UiState::functionMenuOpen.
    OpenFunctionMenu,
    MoveWindowByDrag,  // point: where the drag starts
    ShowPage,          // pageSwitch
    ImportMacros,
    ExportMacros,
    AddMacro,
    DeleteMacro,
    StartRecording,
    StopRecording,
    ApplyRepeatCountAndSave,
    ToggleRepeat,
    // Save the DPI level into the snapshot section, load that section without
    // touching the current profile or uploading, hide to the tray.
    RevertAndHide,
    Upload,
    LoadProfile,  // profile: 1 ... 5, already made current
    Minimise,     // point: the release point
    HideToTray,
    ImportProfile,
    ExportProfile,
    RestoreFactory,
    SwitchLanguage,  // language
    OpenSupportPage,
};

struct UiCommand {
    UiCommandKind kind = UiCommandKind::Repaint;
    RepaintArea area = RepaintArea::WholeWindow;
    PageSwitch pageSwitch{};
    int slot = 0;
    bool needsWarning = false;
    // The button's region in client pixels; the menu's anchor is its
    // bottom-left corner on the screen.
    SkinRegion region{};
    SkinPoint point{};
    int profile = 0;
    Language language = Language::Chinese;

    friend bool operator==(const UiCommand&, const UiCommand&) = default;
};

// The first index 0 ... lastIndex (at most the list's last) whose region
// contains point, so the lower index wins where regions overlap; else kNoRegion.
int HitTestRegions(SkinPoint point, std::span<const SkinRegion> regions, int lastIndex);

// Takes the hover indexes at point (the colour and advanced lists only on
// their own pages; kNoRegion elsewhere) and returns one repaint when any
// differs from its last painted value, none otherwise; they become the
// painted values.
std::vector<RepaintArea> OnPointerMove(UiState& ui, const SkinLayout& layout, SkinPoint point);

// The pointer left the window, or a popup or a modal dialog took it: no
// region is hovered or pressed any more. The repaints that shows.
std::vector<RepaintArea> OnPointerLeave(UiState& ui);
// The repaints for hover indexes that differ from their painted values,
// which then take them.
std::vector<RepaintArea> RepaintsForHoverChanges(UiState& ui);

// Press and release first take the hover indexes at point as a move would,
// because a toolkit does not always deliver a move before a click. They take
// state.profileLock for the configuration changes, so call them without it.
std::vector<UiCommand> OnPointerPress(UiState& ui, const SkinLayout& layout, DriverState& state,
                                      SkinPoint point);
std::vector<UiCommand> OnPointerRelease(UiState& ui, const SkinLayout& layout, DriverState& state,
                                        SkinPoint point);

// The page switches. They set the page and take the running flag of the
// worker to start; a direct caller repaints the whole window afterwards (the
// paint region for the advanced page).
PageSwitch ShowMainPage(UiState& ui, HandshakeState& handshake);
PageSwitch ShowAdvancedPage(UiState& ui);
PageSwitch ShowColorPage(UiState& ui);

// Switches DPI level 0 ... 3 on or off. Switching off the current level moves
// it to the next enabled level upward, wrapping; the last enabled level
// stays on.
void ToggleDpiLevel(MouseConfig& config, int level);

// fireTime for a press at x on the fire slider: (x - left) * 300 / width in
// unsigned arithmetic, 0 ... 299 inside the slider.
std::int32_t FireTimeAt(const SkinRegion& slider, std::int32_t x);

}  // namespace pelorix
