/*
 * Drives the skinned window from the keyboard by keeping a cursor in the focus order of the
 * current page and turning keys into clicks. KeyPress deals with Tab first, then offers the key to
 * the menu, then to the focused region, which acts through a click at its activation point. Sync
 * precedes the use of the cursor, because the page or the focused child control can change between
 * keys. The ringShown_ flag says whether a paint gets a focus ring: keys set it and a pointer
 * press clears it.
 */
#include "ui/skin_keys.h"

#include "skin/skin_regions.h"

namespace pelorix {
namespace {

constexpr int kPages = main_region::kTabs.size();

}  // namespace

std::optional<MenuKey> MenuKeyOf(SkinKeyCode key) {
    switch (key) {
        case SkinKeyCode::Up:
            return MenuKey::Up;
        case SkinKeyCode::Down:
            return MenuKey::Down;
        case SkinKeyCode::Left:
            return MenuKey::Left;
        case SkinKeyCode::Right:
            return MenuKey::Right;
        case SkinKeyCode::Return:
            return MenuKey::Return;
        case SkinKeyCode::Escape:
            return MenuKey::Escape;
        default:
            return std::nullopt;
    }
}

// One pixel in on each side: 10, 10, 50 x 20 becomes 11, 11, 48 x 18.
SkinRegion FocusRingPath(const SkinRegion& r) {
    return SkinRegion{r.x + 1, r.y + 1, r.width - 2, r.height - 2};
}

// Lies two pixels outside the ring's path on each side, which leaves room for the width of the
// line.
SkinRegion FocusRingPixels(const SkinRegion& r) {
    return SkinRegion{r.x - 1, r.y - 1, r.width + 2, r.height + 2};
}

void SkinKeys::Sync() {
    cursor_.Reset(FocusOrderOf(layout_, ui_.page.load()));
    // A control the user clicked into is where Tab goes on from.
    const int child = view_.FocusedChildControl();
    // Negative means that no child control has the focus; the cursor then stays where Reset left
    // it.
    if (child < 0)
        return;
    for (const FocusStop& stop : cursor_.order()) {
        if (stop.list == FocusList::ChildControl && stop.index == child)
            cursor_.FocusOn(stop);
    }
}

const FocusStop* SkinKeys::Current() {
    Sync();
    return cursor_.current();
}

void SkinKeys::RepaintRing() {
    const FocusStop* stop = Current();
    if (stop != nullptr && stop->list != FocusList::ChildControl)
        view_.Repaint(FocusRingPixels(stop->region));
}

void SkinKeys::PointerPressed() {
    if (!ringShown_)
        return;
    // Only the ring's pixels: a press on the background repaints nothing else.
    RepaintRing();
    ringShown_ = false;
}

void SkinKeys::Show(const FocusStop& stop) {
    // Set before the view is called, so that a paint it causes already finds the ring.
    ringShown_ = true;
    view_.TakeFocus(stop);
    view_.RepaintAll();
    view_.FocusMoved(stop);
}

bool SkinKeys::FocusNext(bool forward) {
    Sync();
    const auto isCurrent = [this](const FocusStop& stop) { return view_.IsCurrentValue(stop); };
    if (const FocusStop* stop = cursor_.Step(forward, isCurrent)) {
        // A copy, because a paint during Show can call Ring, which syncs the cursor again.
        const FocusStop shown = *stop;
        Show(shown);
    }
    // True even without a stop to go to: Tab is used up here.
    return true;
}

bool SkinKeys::Activate(const FocusStop& stop) {
    const std::optional<SkinPoint> point = ActivationPoint(layout_, ui_.page.load(), stop);
    if (!point)
        return false;
    view_.Click(*point);
    return true;
}

bool SkinKeys::KeyPress(const SkinKeyPress& press) {
    Sync();
    if (press.key == SkinKeyCode::Tab && !press.otherModifier) {
        if (!press.control)
            return FocusNext(!press.shift);
        const bool forward = !press.shift;
        const int page = static_cast<int>(ui_.page.load());
        // Adding kPages - 1 steps back without a negative remainder: with 3 pages, page 0 goes to
        // (0 + 2) % 3 = 2. The tab regions must lie in the order of the Page values for the next
        // line to hit the right one.
        const int next = (page + (forward ? 1 : kPages - 1)) % kPages;
        const int region = main_region::kTabs.first + next;
        Activate(FocusStop{FocusList::Main, region,
                           layout_.mainRegions[static_cast<std::size_t>(region)]});
        return true;
    }
    if (press.shift || press.control || press.otherModifier)
        return false;
    // The menu comes before the focus, so a key it takes does not also act on the focused region.
    if (const std::optional<MenuKey> key = MenuKeyOf(press.key); key && view_.PassToMenu(*key))
        return true;
    const FocusStop* current = cursor_.current();
    if (current == nullptr || current->list == FocusList::ChildControl)
        return false;
    // A copy, since the click and the Sync after it can rebuild the order.
    const FocusStop stop = *current;
    switch (press.key) {
        case SkinKeyCode::Space:
        case SkinKeyCode::Return:
            ringShown_ = true;
            Activate(stop);
            return true;
        case SkinKeyCode::Left:
        case SkinKeyCode::Up:
        case SkinKeyCode::Right:
        case SkinKeyCode::Down: {
            const bool forward = press.key == SkinKeyCode::Right || press.key == SkinKeyCode::Down;
            const std::optional<FocusStop> target = ArrowTarget(layout_, stop, forward);
            // There is nowhere to go, but the arrow still counts as handled.
            if (!target)
                return true;
            Activate(*target);
            Sync();
            // The focus follows the value: onto the chosen region, or stays
            // on a slider whose arrow was clicked.
            FocusStop next = *target;
            if (!view_.IsCurrentValue(next)) {
                for (const FocusStop& member : cursor_.order()) {
                    if (FocusGroupOf(member) == FocusGroupOf(next) && view_.IsCurrentValue(member))
                        next = member;
                }
            }
            if (cursor_.FocusOn(next))
                Show(next);
            return true;
        }
        default:
            return false;
    }
}

std::optional<SkinRegion> SkinKeys::Ring() {
    // Most paints (every hover move) show no ring: the focus order is then
    // not worth bringing up to date.
    if (!ringShown_)
        return std::nullopt;
    const FocusStop* stop = Current();
    if (stop == nullptr || stop->list == FocusList::ChildControl)
        return std::nullopt;
    return stop->region;
}

}  // namespace pelorix
