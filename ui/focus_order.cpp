#include "ui/focus_order.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

#include "ui/pointer_input.h"

namespace pelorix {
namespace {

struct IndexRange {
    int first;
    int last;
};

// The regions each page's press and release tables act on.
constexpr std::array kSharedBarStops = {IndexRange{2, 19}};
constexpr std::array kMainPageStops = {IndexRange{25, 30}, IndexRange{41, 42}, IndexRange{46, 49},
                                       IndexRange{54, 57}, IndexRange{60, 79}};
constexpr std::array kAdvancedStops = {IndexRange{0, 27}, IndexRange{30, 32}};
constexpr std::array kColorStops = {IndexRange{0, 3}};
constexpr int kChildControls = 4;

// Lists of choices an arrow steps through.
constexpr std::array kMainArrowLists = {IndexRange{4, 8},   IndexRange{41, 42}, IndexRange{54, 57},
                                        IndexRange{60, 64}, IndexRange{65, 69}, IndexRange{70, 74},
                                        IndexRange{75, 79}};
constexpr std::array kAdvancedArrowLists = {IndexRange{8, 17}, IndexRange{18, 27}};
constexpr std::array kColorArrowLists = {IndexRange{0, 3}};
constexpr int kFireSlider = 30;
constexpr int kFireUp = 31;
constexpr int kFireDown = 32;

template <std::size_t N>
void AddStops(std::vector<FocusStop>& out, FocusList list, std::span<const SkinRegion> regions,
              const std::array<IndexRange, N>& ranges) {
    for (const IndexRange& range : ranges) {
        for (int i = range.first; i <= range.last && i < static_cast<int>(regions.size()); ++i) {
            const SkinRegion& r = regions[static_cast<std::size_t>(i)];
            if (r.width > 0 && r.height > 0)
                out.push_back({list, i, r});
        }
    }
}

int Middle(const SkinRegion& r) {
    return r.y + r.height / 2;
}

bool WithinRows(int y, const SkinRegion& r) {
    return y >= r.y && y < r.y + r.height;
}

// Two regions are on one line when each one's middle lies within the other's
// rows; a tall list beside a column of buttons is on a line of its own.
bool OnOneLine(const SkinRegion& a, const SkinRegion& b) {
    return WithinRows(Middle(a), b) && WithinRows(Middle(b), a);
}

void SortIntoReadingOrder(std::vector<FocusStop>& stops) {
    std::stable_sort(stops.begin(), stops.end(), [](const FocusStop& a, const FocusStop& b) {
        return Middle(a.region) != Middle(b.region) ? Middle(a.region) < Middle(b.region)
                                                    : a.region.x < b.region.x;
    });
    std::vector<FocusStop> ordered;
    ordered.reserve(stops.size());
    std::vector<bool> taken(stops.size(), false);
    for (std::size_t first = 0; first < stops.size(); ++first) {
        if (taken[first])
            continue;
        // A row takes every stop on one line with one of its stops.
        std::vector<FocusStop> row = {stops[first]};
        taken[first] = true;
        int bottom = stops[first].region.y + stops[first].region.height;
        for (std::size_t i = first + 1; i < stops.size() && Middle(stops[i].region) < bottom; ++i) {
            if (taken[i])
                continue;
            const SkinRegion& r = stops[i].region;
            if (std::any_of(row.begin(), row.end(),
                            [&r](const FocusStop& s) { return OnOneLine(s.region, r); })) {
                taken[i] = true;
                row.push_back(stops[i]);
                bottom = std::max(bottom, r.y + r.height);
            }
        }
        std::stable_sort(row.begin(), row.end(), [](const FocusStop& a, const FocusStop& b) {
            return a.region.x < b.region.x;
        });
        ordered.insert(ordered.end(), row.begin(), row.end());
    }
    stops = std::move(ordered);
}

bool ResolvesTo(const SkinLayout& layout, Page page, const FocusStop& stop, SkinPoint p) {
    const int main = HitTestRegions(
        p, layout.mainRegions, page == Page::Main ? kLastMainPageRegion : kLastSharedBarRegion);
    const int advanced = page == Page::Advanced
                             ? HitTestRegions(p, layout.advancedRegions, kLastAdvancedRegion)
                             : kNoRegion;
    const int color =
        page == Page::Color ? HitTestRegions(p, layout.colorRegions, kLastColorRegion) : kNoRegion;
    switch (stop.list) {
        case FocusList::Main:
            return main == stop.index && advanced == kNoRegion && color == kNoRegion;
        case FocusList::Advanced:
            return advanced == stop.index && main == kNoRegion;
        case FocusList::Color:
            return color == stop.index && main == kNoRegion;
        case FocusList::ChildControl:
            break;
    }
    return false;
}

template <std::size_t N>
std::optional<int> StepInLists(const std::array<IndexRange, N>& lists, int index, bool forward) {
    for (const IndexRange& range : lists) {
        if (index < range.first || index > range.last)
            continue;
        const int next = index + (forward ? 1 : -1);
        if (next < range.first || next > range.last)
            return std::nullopt;
        return next;
    }
    return std::nullopt;
}

}  // namespace

std::vector<FocusStop> FocusOrderOf(const SkinLayout& layout, Page page) {
    std::vector<FocusStop> stops;
    AddStops(stops, FocusList::Main, layout.mainRegions, kSharedBarStops);
    switch (page) {
        case Page::Main:
            AddStops(stops, FocusList::Main, layout.mainRegions, kMainPageStops);
            break;
        case Page::Advanced: {
            AddStops(stops, FocusList::Advanced, layout.advancedRegions, kAdvancedStops);
            const std::array<const SkinControlRect*, kChildControls> children = {
                &layout.repeatCountEditRect, &layout.macroNameEditRect, &layout.macroListRect,
                &layout.eventListRect};
            for (int i = 0; i < kChildControls; ++i) {
                const SkinRegion& r = children[static_cast<std::size_t>(i)]->region;
                if (r.width > 0 && r.height > 0)
                    stops.push_back({FocusList::ChildControl, i, r});
            }
            break;
        }
        case Page::Color:
            AddStops(stops, FocusList::Color, layout.colorRegions, kColorStops);
            break;
    }
    SortIntoReadingOrder(stops);
    return stops;
}

std::optional<SkinPoint> ActivationPoint(const SkinLayout& layout, Page page,
                                         const FocusStop& stop) {
    if (stop.list == FocusList::ChildControl)
        return std::nullopt;
    const SkinRegion& r = stop.region;
    const SkinPoint middle{r.x + r.width / 2, r.y + r.height / 2};
    if (ResolvesTo(layout, page, stop, middle))
        return middle;
    for (int y = r.y; y < r.y + r.height; ++y) {
        for (int x = r.x; x < r.x + r.width; ++x) {
            if (ResolvesTo(layout, page, stop, SkinPoint{x, y}))
                return SkinPoint{x, y};
        }
    }
    return std::nullopt;
}

std::optional<FocusStop> ArrowTarget(const SkinLayout& layout, const FocusStop& stop,
                                     bool forward) {
    std::optional<int> next;
    switch (stop.list) {
        case FocusList::Main:
            next = StepInLists(kMainArrowLists, stop.index, forward);
            break;
        case FocusList::Advanced:
            if (stop.index == kFireSlider || stop.index == kFireUp || stop.index == kFireDown)
                next = forward ? kFireUp : kFireDown;
            else
                next = StepInLists(kAdvancedArrowLists, stop.index, forward);
            break;
        case FocusList::Color:
            next = StepInLists(kColorArrowLists, stop.index, forward);
            break;
        case FocusList::ChildControl:
            break;
    }
    if (!next)
        return std::nullopt;
    const auto at = static_cast<std::size_t>(*next);
    switch (stop.list) {
        case FocusList::Main:
            return FocusStop{stop.list, *next, layout.mainRegions[at]};
        case FocusList::Advanced:
            return FocusStop{stop.list, *next, layout.advancedRegions[at]};
        default:
            return FocusStop{stop.list, *next, layout.colorRegions[at]};
    }
}

void FocusCursor::Reset(std::vector<FocusStop> order) {
    const FocusStop* before = current();
    int kept = -1;
    if (before != nullptr) {
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (order[i].list == before->list && order[i].index == before->index)
                kept = static_cast<int>(i);
        }
    }
    order_ = std::move(order);
    current_ = kept;
}

const FocusStop* FocusCursor::Step(bool forward) {
    if (order_.empty())
        return nullptr;
    const int count = static_cast<int>(order_.size());
    if (current_ < 0)
        current_ = forward ? 0 : count - 1;
    else
        current_ = (current_ + (forward ? 1 : count - 1)) % count;
    return current();
}

bool FocusCursor::FocusOn(const FocusStop& stop) {
    for (std::size_t i = 0; i < order_.size(); ++i) {
        if (order_[i].list == stop.list && order_[i].index == stop.index) {
            current_ = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

const FocusStop* FocusCursor::current() const {
    return current_ >= 0 && current_ < static_cast<int>(order_.size())
               ? &order_[static_cast<std::size_t>(current_)]
               : nullptr;
}

}  // namespace pelorix
