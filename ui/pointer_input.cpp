/*
 * Turns pointer moves, presses and releases on the main window into state changes and an ordered
 * list of commands. A press or release first hit-tests the point into the hover indexes of
 * UiState; a press then goes to the handler of the current page, while a release acts on the main
 * list's index alone. Tabs, settings, macro commands and window drags act on the press; profile,
 * language and window buttons act on the release. Settings are written under profileLock, which
 * the handlers take themselves, and what the window must do is collected in Commands and returned.
 */
#include "ui/pointer_input.h"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <utility>

#include "config/function_codes.h"

namespace pelorix {
namespace {

namespace mr = main_region;
namespace ar = advanced_region;

// Collects commands; a repaint already asked for in the same handler adds
// nothing, since the toolkit merges invalidations anyway.
class Commands {
  public:
    void Add(UiCommand command) {
        // Compares the whole command, so a repaint of the other area is still added.
        if (command.kind == UiCommandKind::Repaint &&
            std::find(list_.begin(), list_.end(), command) != list_.end())
            return;
        list_.push_back(command);
    }
    void Add(UiCommandKind kind) { Add(UiCommand{.kind = kind}); }
    void Repaint(RepaintArea area) { Add(UiCommand{.kind = UiCommandKind::Repaint, .area = area}); }
    void Switch(const PageSwitch& change) {
        Add(UiCommand{.kind = UiCommandKind::ShowPage, .pageSwitch = change});
        Repaint(change.page == Page::Advanced ? RepaintArea::PaintRegion
                                              : RepaintArea::WholeWindow);
    }
    // Moves the list out, so it is called once, at the end of a handler.
    std::vector<UiCommand> Take() { return std::move(list_); }

  private:
    std::vector<UiCommand> list_;
};

RepaintArea HoverRepaintArea(const UiState& ui) {
    return ui.page.load() == Page::Advanced ? RepaintArea::PaintRegion : RepaintArea::WholeWindow;
}

// Does the hover tracking of a plain move and queues its repaint ahead of the click's own
// commands.
void AddHoverRepaints(UiState& ui, const SkinLayout& layout, SkinPoint point, Commands& out) {
    for (RepaintArea area : OnPointerMove(ui, layout, point))
        out.Repaint(area);
}

// Needs hoverMain on one of kButtons, and profileLock held by the caller because it reads config.
void OpenFunctionMenu(UiState& ui, const SkinLayout& layout, const MouseConfig& config,
                      Commands& out) {
    const int slot = ui.hoverMain - mr::kButtons.first + 1;
    ui.editedButtonRegion = ui.hoverMain;
    // The warning is for a change that could leave no button with the left click. With
    // LEFT_CLICK_CODE in slot 1 only, a press on slot 1 finds it nowhere else and warns; a press
    // on slot 2 finds it in slot 1 and does not.
    bool leftClickElsewhere = false;
    for (int j = 1; j <= kButtonSlots; ++j) {
        if (j != slot && config.buttonFunction[static_cast<std::size_t>(j - 1)] == LEFT_CLICK_CODE)
            leftClickElsewhere = true;
    }
    out.Add(UiCommand{.kind = UiCommandKind::OpenFunctionMenu,
                      .slot = slot,
                      .needsWarning = !leftClickElsewhere,
                      .region = layout.mainRegions[static_cast<std::size_t>(ui.hoverMain)]});
}

void PressMainPage(UiState& ui, const SkinLayout& layout, DriverState& state, SkinPoint point,
                   Commands& out) {
    // An open menu is closed first and the press still takes effect, so pressing another button
    // closes the old menu and then opens the new one.
    if (ui.functionMenuOpen) {
        ui.functionMenuOpen = false;
        out.Add(UiCommandKind::CloseFunctionMenu);
    }
    const int h = ui.hoverMain;
    if (h == mr::kAdvancedTab) {
        out.Switch(ShowAdvancedPage(ui));
        return;
    }
    if (h == mr::kColorTab) {
        out.Switch(ShowColorPage(ui));
        return;
    }
    if (h == kNoRegion) {
        out.Add(UiCommand{.kind = UiCommandKind::MoveWindowByDrag, .point = point});
        return;
    }
    // Taken only here, because the tabs and the drag above do not touch the configuration. The
    // settings below add no repaint, as OnPointerPress has already queued one for the press.
    std::lock_guard lock(state.profileLock);
    MouseConfig& config = state.config;
    if (mr::kButtons.Contains(h)) {
        OpenFunctionMenu(ui, layout, config, out);
    } else if (h == mr::kWheelNormal) {
        config.wheelStatus = 0;
    } else if (h == mr::kWheelReversed) {
        config.wheelStatus = 1;
    } else if (mr::kDpiSwitches.Contains(h)) {
        ToggleDpiLevel(config, h - mr::kDpiSwitches.first);
    } else if (mr::kDpiSelects.Contains(h)) {
        const int level = h - mr::kDpiSelects.first;
        // A disabled level cannot be made current, which is the rule ToggleDpiLevel keeps from its
        // side.
        if (config.dpiEnabled[static_cast<std::size_t>(level)])
            config.dpiLevel = level;
    } else if (mr::kDpiSteps.Contains(h)) {
        // The step regions lie level after level. If a level had 10 steps, offset 23 would be
        // level 2, step 3. dpiStep keeps the step number, dpiStepRegion the region index itself.
        const int offset = h - mr::kDpiSteps.first;
        const auto level = static_cast<std::size_t>(offset / mr::kDpiStepsPerLevel);
        config.dpiStep[level] = static_cast<std::uint8_t>(offset % mr::kDpiStepsPerLevel);
        config.dpiStepRegion[level] = h;
    }
}

void PressAdvancedPage(UiState& ui, const SkinLayout& layout, DriverState& state, SkinPoint point,
                       Commands& out) {
    // The tabs are looked at before the page's own list, so a tab wins wherever both are hit.
    if (ui.hoverMain == mr::kMainTab) {
        out.Switch(ShowMainPage(ui, state.handshake));
        return;
    }
    if (ui.hoverMain == mr::kColorTab) {
        out.Switch(ShowColorPage(ui));
        return;
    }
    const int h = ui.hoverAdv;
    switch (h) {
        case ar::kImportMacros:
            out.Add(UiCommandKind::ImportMacros);
            return;
        case ar::kExportMacros:
            out.Add(UiCommandKind::ExportMacros);
            return;
        case ar::kAddMacro:
            out.Add(UiCommandKind::AddMacro);
            return;
        case ar::kDeleteMacro:
            out.Add(UiCommandKind::DeleteMacro);
            return;
        case ar::kRecord:
            out.Add(ui.recording ? UiCommandKind::StopRecording : UiCommandKind::StartRecording);
            return;
        case ar::kRepeatCount:
            out.Add(UiCommandKind::ApplyRepeatCountAndSave);
            return;
        case ar::kRepeat:
            out.Add(UiCommandKind::ToggleRepeat);
            return;
        case kNoRegion:
            // Dragging needs a miss in both lists: the shared bar's other buttons wait for the
            // release.
            if (ui.hoverMain == kNoRegion)
                out.Add(UiCommand{.kind = UiCommandKind::MoveWindowByDrag, .point = point});
            return;
        default:
            break;
    }
    // The commands above have returned by now, so the lock covers only the settings written here.
    std::lock_guard lock(state.profileLock);
    MouseConfig& config = state.config;
    if (h == ar::kMacroMode) {
        // Any nonzero value goes to 0, so the result is 0 or 1. SyncMacroMode comes after the
        // change and still under the lock.
        config.MACRO_MODE2 = config.MACRO_MODE2 == 0 ? 1 : 0;
        state.SyncMacroMode();
    } else if (ar::kPointerSpeeds.Contains(h)) {
        config.pointerSpeed = static_cast<std::uint8_t>(h - ar::kPointerSpeeds.first);
    } else if (ar::kWheelSpeeds.Contains(h)) {
        config.wheelSpeed = static_cast<std::uint8_t>(h - ar::kWheelSpeeds.first);
    } else if (h == ar::kFireSlider) {
        // The hit test has just found point inside this region, so the offset that FireTimeAt
        // computes is not negative.
        config.fireTime =
            FireTimeAt(layout.advancedRegions[static_cast<std::size_t>(ar::kFireSlider)], point.x);
        out.Repaint(RepaintArea::WholeWindow);
    } else if (h == ar::kFireUp || h == ar::kFireDown) {
        // Clamped both ways so that a hand-edited value outside the range
        // is pulled back into it as well.
        const std::int32_t step = h == ar::kFireUp ? 1 : -1;
        config.fireTime = std::clamp(config.fireTime + step, 0, kMaxFireTime);
        out.Repaint(RepaintArea::WholeWindow);
    }
}

void PressColorPage(UiState& ui, DriverState& state, SkinPoint point, Commands& out) {
    if (ui.hoverMain == mr::kMainTab) {
        out.Switch(ShowMainPage(ui, state.handshake));
        return;
    }
    if (ui.hoverMain == mr::kAdvancedTab) {
        out.Switch(ShowAdvancedPage(ui));
        return;
    }
    if (color_region::kLighting.Contains(ui.hoverColor)) {
        std::lock_guard lock(state.profileLock);
        // Unlike the speeds, nothing is subtracted: the region index is itself the stored value,
        // so reordering the colour regions would change what is stored.
        state.config.ledStatus = static_cast<std::uint8_t>(ui.hoverColor);
    } else if (ui.hoverColor == kNoRegion && ui.hoverMain == kNoRegion) {
        out.Add(UiCommand{.kind = UiCommandKind::MoveWindowByDrag, .point = point});
    }
}

}  // namespace

int HitTestRegions(SkinPoint point, std::span<const SkinRegion> regions, int lastIndex) {
    // An empty list gives last = -1, so the loop does not run and the result is kNoRegion.
    const int last = std::min(lastIndex, static_cast<int>(regions.size()) - 1);
    for (int i = 0; i <= last; ++i) {
        if (regions[static_cast<std::size_t>(i)].Contains(point.x, point.y))
            return i;
    }
    return kNoRegion;
}

std::vector<RepaintArea> OnPointerMove(UiState& ui, const SkinLayout& layout, SkinPoint point) {
    // A page's own list is only looked at while it is shown: nothing else
    // reads or draws its hover index.
    const Page page = ui.page.load();
    // Off the main page only the shared bar is tested, so regions that page alone shows cannot be
    // hit from another one.
    ui.hoverMain = HitTestRegions(point, layout.mainRegions,
                                  page == Page::Main ? kLastMainPageRegion : kLastSharedBarRegion);
    ui.hoverColor = page == Page::Color
                        ? HitTestRegions(point, layout.colorRegions, kLastColorRegion)
                        : kNoRegion;
    ui.hoverAdv = page == Page::Advanced
                      ? HitTestRegions(point, layout.advancedRegions, kLastAdvancedRegion)
                      : kNoRegion;
    return RepaintsForHoverChanges(ui);
}

std::vector<RepaintArea> OnPointerLeave(UiState& ui) {
    ui.hoverMain = kNoRegion;
    ui.hoverColor = kNoRegion;
    ui.hoverAdv = kNoRegion;
    std::vector<RepaintArea> repaints = RepaintsForHoverChanges(ui);
    // The pressed look has to go even if no hover index changed; a repaint that is already due
    // serves for both.
    if (ui.pressed) {
        ui.pressed = false;
        if (repaints.empty())
            repaints.push_back(RepaintArea::WholeWindow);
    }
    return repaints;
}

std::vector<RepaintArea> RepaintsForHoverChanges(UiState& ui) {
    // However many indexes changed, the change repaints once.
    bool changed = false;
    // The hover values are copies, the painted ones pointers, so that the loop can write them
    // back. It goes through all three even after a difference, or a stale painted value would
    // cause another repaint at the next move.
    for (auto [hover, painted] :
         {std::pair{ui.hoverMain, &ui.paintedMain}, std::pair{ui.hoverColor, &ui.paintedColor},
          std::pair{ui.hoverAdv, &ui.paintedAdv}}) {
        changed = changed || hover != *painted;
        *painted = hover;
    }
    if (!changed)
        return {};
    return {HoverRepaintArea(ui)};
}

std::vector<UiCommand> OnPointerPress(UiState& ui, const SkinLayout& layout, DriverState& state,
                                      SkinPoint point) {
    Commands out;
    AddHoverRepaints(ui, layout, point, out);
    // A press on the bare background has no pressed look to show.
    if (ui.hoverMain != kNoRegion || ui.hoverColor != kNoRegion || ui.hoverAdv != kNoRegion) {
        ui.pressed = true;
        out.Repaint(RepaintArea::WholeWindow);
    }
    // The page is read once, so a handler that switches it does not set off the new page's handler
    // as well.
    switch (ui.page.load()) {
        case Page::Main:
            PressMainPage(ui, layout, state, point, out);
            break;
        case Page::Advanced:
            PressAdvancedPage(ui, layout, state, point, out);
            break;
        case Page::Color:
            PressColorPage(ui, state, point, out);
            break;
    }
    return out.Take();
}

std::vector<UiCommand> OnPointerRelease(UiState& ui, const SkinLayout& layout, DriverState& state,
                                        SkinPoint point) {
    Commands out;
    AddHoverRepaints(ui, layout, point, out);
    // A release ends the pressed look wherever it happens, so the repaint does not depend on what
    // was hit.
    ui.pressed = false;
    out.Repaint(RepaintArea::WholeWindow);
    const int h = ui.hoverMain;
    switch (h) {
        case mr::kRevert:
            // Drops the hover as the window goes away. paintedMain still holds the button, so a
            // later move that hits nothing differs from it and repaints.
            ui.hoverMain = kNoRegion;
            out.Add(UiCommandKind::RevertAndHide);
            break;
        case mr::kUpload:
            out.Add(UiCommandKind::Upload);
            break;
        case mr::kMinimise:
            ui.hoverMain = kNoRegion;
            out.Add(UiCommand{.kind = UiCommandKind::Minimise, .point = point});
            break;
        case mr::kHide:
            ui.hoverMain = kNoRegion;
            out.Add(UiCommandKind::HideToTray);
            break;
        case mr::kImportProfile:
            out.Add(UiCommandKind::ImportProfile);
            break;
        case mr::kExportProfile:
            out.Add(UiCommandKind::ExportProfile);
            break;
        case mr::kFactory:
            out.Add(UiCommandKind::RestoreFactory);
            break;
        case mr::kChinese:
        case mr::kEnglish:
            out.Add(
                UiCommand{.kind = UiCommandKind::SwitchLanguage,
                          .language = h == mr::kChinese ? Language::Chinese : Language::English});
            break;
        case mr::kSupport:
            out.Add(UiCommandKind::OpenSupportPage);
            break;
        default:
            if (mr::kProfiles.Contains(h)) {
                const int profile = h - mr::kProfiles.first + 1;
                // Stored before the command is returned, so the profile is already current when
                // the window loads it. The first region gives profile 1.
                state.currentProfile.store(profile);
                out.Add(UiCommand{.kind = UiCommandKind::LoadProfile, .profile = profile});
            }
            break;
    }
    return out.Take();
}

PageSwitch ShowMainPage(UiState& ui, HandshakeState& handshake) {
    // exchange sets the page and yields the old one, which tells whether there are child controls
    // to destroy. If startBlink comes back true, the caller has to start the worker, since its
    // running flag is already taken.
    const Page previous = ui.page.exchange(Page::Main);
    return PageSwitch{.page = Page::Main,
                      .startBlink = handshake.TryStartBlink(),
                      .destroyChildControls = previous == Page::Advanced};
}

PageSwitch ShowAdvancedPage(UiState& ui) {
    const Page previous = ui.page.exchange(Page::Advanced);
    // A call while the advanced page is already shown asks for no second set of controls.
    return PageSwitch{.page = Page::Advanced, .createChildControls = previous != Page::Advanced};
}

// Works like ShowMainPage, with the LED preview as the worker whose flag may be taken.
PageSwitch ShowColorPage(UiState& ui) {
    const Page previous = ui.page.exchange(Page::Color);
    return PageSwitch{.page = Page::Color,
                      .startLedPreview = ui.TryStartLedPreview(),
                      .destroyChildControls = previous == Page::Advanced};
}

void ToggleDpiLevel(MouseConfig& config, int level) {
    // decltype(auto) keeps exactly what operator[] returns, so the result can be assigned to;
    // plain auto could return a copy.
    auto enabled = [&](int l) -> decltype(auto) {
        return config.dpiEnabled[static_cast<std::size_t>(l)];
    };
    if (!enabled(level)) {
        enabled(level) = true;
        return;
    }
    enabled(level) = false;
    // Another level is current and stays so.
    if (level != config.dpiLevel)
        return;
    // With level 3 current and only level 1 also on, the search tries 0, then 1, and takes 1. The
    // last round comes back to level itself, which is off by now, so the loop ends without a find
    // when no other level is on.
    for (int n = 1; n <= kDpiLevels; ++n) {
        const int next = (level + n) % kDpiLevels;
        if (enabled(next)) {
            config.dpiLevel = next;
            return;
        }
    }
    // Undoes the switch-off, so that the current level is still an enabled one.
    enabled(level) = true;
    config.dpiLevel = level;
}

std::int32_t FireTimeAt(const SkinRegion& slider, std::int32_t x) {
    // Keeps the division below from dividing by zero.
    if (slider.width <= 0)
        return 0;
    // With left 100, width 200 and x 150 the offset is 50 and the result 50 * 300 / 200 = 75. The
    // product comes first because 50 / 200 alone would round down to 0.
    const auto offset = static_cast<std::uint32_t>(x) - static_cast<std::uint32_t>(slider.x);
    return static_cast<std::int32_t>(offset * static_cast<std::uint32_t>(kMaxFireTime) /
                                     static_cast<std::uint32_t>(slider.width));
}

}  // namespace pelorix
