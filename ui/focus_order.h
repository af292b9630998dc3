#pragma once
// Keyboard use of the skinned window without the toolkit: the clickable
// regions of the shown page in reading order, the point at which a key acts
// on one of them (through the pointer tables, as a click there would), and
// the neighbour an arrow key steps to in a slider or list.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "config/mouse_config.h"
#include "skin/skin_layout.h"
#include "skin/skin_point.h"
#include "ui/ui_state.h"

namespace pelorix {

// The region list a stop belongs to; ChildControl stands for the advanced
// page's own controls: 0 repeat count, 1 macro name, 2 macro list, 3 event list.
enum class FocusList : std::uint8_t { Main, Advanced, Color, ChildControl };

struct FocusStop {
    FocusList list = FocusList::Main;
    int index = 0;
    SkinRegion region{};

    friend bool operator==(const FocusStop&, const FocusStop&) = default;
};

// Every region of page that a click acts on, and on the advanced page its
// child controls, once each, in reading order: area by area (ReadingAreaOf),
// within each rows from top to bottom (regions on one line form a row), each
// from left to right. Regions without area are left out.
std::vector<FocusStop> FocusOrderOf(const SkinLayout& layout, Page page);

// The reading area of page whose rectangle holds region's middle, in the order
// header, sidebar, the page's cards row by row, footer (the layout's FRAME and
// PANEL entries); past the last area for a region in none of them.
int ReadingAreaOf(const SkinLayout& layout, Page page, const SkinRegion& region);

// A point of the stop's region that the pointer's hit test on page resolves
// to that region and to no other region the page acts on: its middle where
// that holds, else the first such point row by row; none for child controls
// and regions covered entirely by others.
std::optional<SkinPoint> ActivationPoint(const SkinLayout& layout, Page page,
                                         const FocusStop& stop);

// The stop an arrow moves to from stop, forward (right, down) or back, where
// stop lies in a slider or a list of choices: the DPI steps of one level, the
// pointer and wheel speeds, the fire interval (its slider and arrows step
// through the up and down arrows), the lighting modes, the wheel directions.
// None at either end of the list and outside lists.
std::optional<FocusStop> ArrowTarget(const SkinLayout& layout, const FocusStop& stop, bool forward);

// The slider or list of choices stop belongs to: the arrow lists above, each
// one Tab stop, entered at its current value. kOwnStop for a stop of its own.
inline constexpr int kOwnStop = -1;
int FocusGroupOf(const FocusStop& stop);

// Whether stop shows its group's current value: the loaded profile, the wheel
// direction, the DPI level and each level's step, the speeds, the lighting
// mode; the fire interval's slider (its arrows only step it).
bool IsCurrentValue(const FocusStop& stop, const MouseConfig& config, int currentProfile);

// The focused stop of the shown page; the window keeps one.
class FocusCursor {
  public:
    // The stops of the page changed (page switch, language): the focus stays
    // on the same region where the new order has it, else it is cleared.
    void Reset(std::vector<FocusStop> order);
    // Tab and Shift+Tab: the next or previous stop, wrapping; with no stop
    // focused the first or the last. A slider or list is one stop, at the
    // place of its first region; it is entered at the region isCurrent
    // names (without one, or when none is, at its first region).
    const FocusStop* Step(bool forward,
                          const std::function<bool(const FocusStop&)>& isCurrent = nullptr);
    // Puts the focus on stop (it must be in the order); false when it is not.
    bool FocusOn(const FocusStop& stop);
    void Clear() { current_ = -1; }
    const FocusStop* current() const;
    const std::vector<FocusStop>& order() const { return order_; }

  private:
    std::vector<FocusStop> order_;
    int current_ = -1;
};

}  // namespace pelorix
