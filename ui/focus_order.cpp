/*
 * Turns the skin's clickable rectangles into a keyboard order, and a focused stop back into a
 * point or a neighbouring region. FocusOrderOf gathers the regions of a page, sorts them into rows
 * and then ranks them by page area; FocusCursor holds the result and moves through it. A stop is
 * recognised by its list and index, not by its rectangle. ArrowTarget and FocusGroupOf read the
 * same arrow lists, so the regions the arrows step through are also the ones Tab treats as one
 * stop. IsCurrentValue, given a config and a profile, can answer the question Step asks when it
 * enters such a group.
 */
#include "ui/focus_order.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <utility>

#include "ui/pointer_input.h"

namespace pelorix {
namespace {

namespace mr = main_region;
namespace ar = advanced_region;
namespace cr = color_region;

// The regions each page's press and release tables act on.
constexpr std::array kSharedBarStops = {RegionRange{mr::kRevert, mr::kSupport}};
constexpr std::array kMainPageStops = {mr::kButtons, mr::kWheel, mr::kDpiSwitches, mr::kDpiSelects,
                                       mr::kDpiSteps};
constexpr std::array kAdvancedStops = {RegionRange{ar::kImportMacros, ar::kWheelSpeeds.last},
                                       RegionRange{ar::kFireSlider, ar::kFireDown}};
constexpr std::array kColorStops = {cr::kLighting};
constexpr int kChildControls = 4;

// The step regions of one DPI level.
constexpr RegionRange DpiStepsOf(int level) {
    // With 5 steps per level, level 2 would start 10 past the first step region and end 14 past
    // it; neighbouring levels never overlap.
    const int first = mr::kDpiSteps.first + level * mr::kDpiStepsPerLevel;
    return {first, first + mr::kDpiStepsPerLevel - 1};
}

// Lists of choices an arrow steps through.
constexpr std::array kMainArrowLists = {mr::kProfiles, mr::kWheel,    mr::kDpiSelects,
                                        DpiStepsOf(0), DpiStepsOf(1), DpiStepsOf(2),
                                        DpiStepsOf(3)};
constexpr std::array kAdvancedArrowLists = {ar::kPointerSpeeds, ar::kWheelSpeeds};
constexpr std::array kColorArrowLists = {cr::kLighting};
// Ties the computed ranges to the region numbering: the last level must end where kDpiSteps ends.
// kMainArrowLists spells out levels 0 to 3, so a change of kDpiLevels needs its entries changed as
// well.
static_assert(DpiStepsOf(kDpiLevels - 1).last == mr::kDpiSteps.last);

// Appends the regions of the given inclusive ranges. The stored index is the position in the full
// region list, which is what the hit test and the arrow lists count in.
template <std::size_t N>
void AddStops(std::vector<FocusStop>& out, FocusList list, std::span<const SkinRegion> regions,
              const std::array<RegionRange, N>& ranges) {
    for (const RegionRange& range : ranges) {
        // A layout with fewer regions than a range names just ends the range early.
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

// The lower edge is exclusive: a region at y 10 with height 5 holds rows 10 to 14.
bool WithinRows(int y, const SkinRegion& r) {
    return y >= r.y && y < r.y + r.height;
}

// Two regions are on one line when each one's middle lies within the other's
// rows; a tall list beside a column of buttons is on a line of its own.
bool OnOneLine(const SkinRegion& a, const SkinRegion& b) {
    // Both directions are needed. A button on rows 100 to 119 has its middle, 110, inside a list
    // on rows 50 to 249, but the list's middle, 150, is outside the button, so they are not on one
    // line.
    return WithinRows(Middle(a), b) && WithinRows(Middle(b), a);
}

// Sorts by middle first, then starts a row at each stop not yet taken and gathers the later stops
// that belong to it. Every stop ends up in exactly one row.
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
        // The stops are sorted by middle, so the first one whose middle is at or below bottom ends
        // the search: neither it nor a later one can lie within the rows of a member.
        for (std::size_t i = first + 1; i < stops.size() && Middle(stops[i].region) < bottom; ++i) {
            if (taken[i])
                continue;
            const SkinRegion& r = stops[i].region;
            // Comparing with every member lets a row grow in steps. Take regions of height 20 at y
            // 0, 8 and 16, with middles 10, 18 and 26: the third is not on one line with the
            // first, but joins through the second.
            if (std::any_of(row.begin(), row.end(),
                            [&r](const FocusStop& s) { return OnOneLine(s.region, r); })) {
                taken[i] = true;
                row.push_back(stops[i]);
                // Without this the search would stop at the first region's lower edge and miss
                // stops reached through a later member.
                bottom = std::max(bottom, r.y + r.height);
            }
        }
        // Members were gathered by their middles, so a row still has to be put in order from left
        // to right.
        std::stable_sort(row.begin(), row.end(), [](const FocusStop& a, const FocusStop& b) {
            return a.region.x < b.region.x;
        });
        ordered.insert(ordered.end(), row.begin(), row.end());
    }
    stops = std::move(ordered);
}

// The areas of page in reading order: the header, the sidebar, the page's
// cards row by row, the footer. Empty when the layout names none.
std::vector<SkinRegion> ReadingAreasOf(const SkinLayout& layout, Page page) {
    const auto frame = [&layout](std::string_view kind) {
        std::vector<SkinRegion> found;
        for (const SkinArea& area : layout.frameAreas) {
            if (area.kind == kind)
                found.push_back(area.region);
        }
        return found;
    };
    const std::vector<SkinArea>& panels = page == Page::Main       ? layout.mainPanels
                                          : page == Page::Advanced ? layout.advancedPanels
                                                                   : layout.colorPanels;
    std::vector<SkinRegion> cards;
    for (const SkinArea& area : panels) {
        if (area.kind == "card")
            cards.push_back(area.region);
    }
    std::stable_sort(cards.begin(), cards.end(), [](const SkinRegion& a, const SkinRegion& b) {
        // Cards share a row only when their y is equal. Of two cards at y 40 and 41, the one at 40
        // comes first even if it lies further right.
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    // The position in this vector becomes the rank of an area in FocusOrderOf, so the order of
    // joining is the reading order.
    std::vector<SkinRegion> areas = frame("header");
    for (const std::vector<SkinRegion>& part : {frame("sidebar"), cards, frame("footer")})
        areas.insert(areas.end(), part.begin(), part.end());
    return areas;
}

// Runs the hit tests for page at p and accepts only a hit on the stop's own region with no
// competing hit in another list.
bool ResolvesTo(const SkinLayout& layout, Page page, const FocusStop& stop, SkinPoint p) {
    // The shared bar's regions are in the main list, so that list is tested on every page; off the
    // main page the test ends at the last bar region, which keeps the main page's own regions out.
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
            // color needs no test here: a hit in the advanced list means the page is Advanced,
            // where color is kNoRegion.
            return advanced == stop.index && main == kNoRegion;
        case FocusList::Color:
            return color == stop.index && main == kNoRegion;
        case FocusList::ChildControl:
            break;
    }
    return false;
}

template <std::size_t N>
std::optional<int> StepInLists(const std::array<RegionRange, N>& lists, int index, bool forward) {
    for (const RegionRange& range : lists) {
        if (index < range.first || index > range.last)
            continue;
        const int next = index + (forward ? 1 : -1);
        // Stops at the end of the range instead of wrapping or running into the next one: in a
        // range from 10 to 14, a step forward from 14 gives nothing.
        if (next < range.first || next > range.last)
            return std::nullopt;
        return next;
    }
    return std::nullopt;
}

// Places a region by its middle; where areas overlap, the first one wins. A region in no area gets
// areas.size(), which ranks it after all the others.
int AreaHolding(const std::vector<SkinRegion>& areas, const SkinRegion& region) {
    const int x = region.x + region.width / 2;
    const int y = region.y + region.height / 2;
    for (std::size_t k = 0; k < areas.size(); ++k) {
        if (areas[k].Contains(x, y))
            return static_cast<int>(k);
    }
    return static_cast<int>(areas.size());
}

}  // namespace

int ReadingAreaOf(const SkinLayout& layout, Page page, const SkinRegion& region) {
    return AreaHolding(ReadingAreasOf(layout, page), region);
}

std::vector<FocusStop> FocusOrderOf(const SkinLayout& layout, Page page) {
    std::vector<FocusStop> stops;
    AddStops(stops, FocusList::Main, layout.mainRegions, kSharedBarStops);
    switch (page) {
        case Page::Main:
            AddStops(stops, FocusList::Main, layout.mainRegions, kMainPageStops);
            break;
        case Page::Advanced: {
            AddStops(stops, FocusList::Advanced, layout.advancedRegions, kAdvancedStops);
            // The position here becomes the stop's index, so this order must match the numbering
            // given at FocusList.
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
    // Rows are formed across the whole page first, so a row can hold stops of several areas until
    // the ranking below separates them.
    SortIntoReadingOrder(stops);
    // Area by area, each in rows.
    const std::vector<SkinRegion> areas = ReadingAreasOf(layout, page);
    std::vector<std::pair<int, FocusStop>> ranked;
    ranked.reserve(stops.size());
    for (const FocusStop& stop : stops)
        ranked.emplace_back(AreaHolding(areas, stop.region), stop);
    // Compares the area alone and relies on the sort being stable to keep the row order within
    // each area.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < stops.size(); ++i)
        stops[i] = ranked[i].second;
    return stops;
}

std::optional<SkinPoint> ActivationPoint(const SkinLayout& layout, Page page,
                                         const FocusStop& stop) {
    // Child controls are in none of the region lists, so no hit test could resolve to one.
    if (stop.list == FocusList::ChildControl)
        return std::nullopt;
    const SkinRegion& r = stop.region;
    const SkinPoint middle{r.x + r.width / 2, r.y + r.height / 2};
    if (ResolvesTo(layout, page, stop, middle))
        return middle;
    // Reached when another region is hit at the middle. Tries every pixel of the region, which is
    // why the middle is tested first.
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
            // The fire controls are not stepped by index. Forward gives the up arrow and back the
            // down arrow from any of the three, so this group has no end at which an arrow key
            // gives nothing.
            if (stop.index == ar::kFireSlider || stop.index == ar::kFireUp ||
                stop.index == ar::kFireDown)
                next = forward ? ar::kFireUp : ar::kFireDown;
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
    // The layout's list must reach as far as the neighbour. The neighbour may have no area, and is
    // then absent from the focus order, so FocusOn returns false for it.
    const auto at = static_cast<std::size_t>(*next);
    switch (stop.list) {
        case FocusList::Main:
            return FocusStop{stop.list, *next, layout.mainRegions[at]};
        case FocusList::Advanced:
            return FocusStop{stop.list, *next, layout.advancedRegions[at]};
        // Only Color gets here, since ChildControl leaves next empty and has returned above.
        default:
            return FocusStop{stop.list, *next, layout.colorRegions[at]};
    }
}

int FocusGroupOf(const FocusStop& stop) {
    // Numbered in list order: main, advanced (the fire interval last), lighting.
    const auto in = [&stop](std::span<const RegionRange> lists, int first) {
        for (std::size_t k = 0; k < lists.size(); ++k) {
            if (stop.index >= lists[k].first && stop.index <= lists[k].last)
                return first + static_cast<int>(k);
        }
        return kOwnStop;
    };
    // With seven main lists and two advanced ones, the main groups are 0 to 6, the advanced ones 7
    // and 8, the fire interval 9 and the lighting 10. Step uses these numbers as vector indices,
    // so they must stay distinct and not negative.
    constexpr int kMainGroups = static_cast<int>(kMainArrowLists.size());
    constexpr int kAdvancedGroups = static_cast<int>(kAdvancedArrowLists.size());
    switch (stop.list) {
        case FocusList::Main:
            return in(kMainArrowLists, 0);
        case FocusList::Advanced:
            if (stop.index == ar::kFireSlider || stop.index == ar::kFireUp ||
                stop.index == ar::kFireDown)
                return kMainGroups + kAdvancedGroups;
            return in(kAdvancedArrowLists, kMainGroups);
        case FocusList::Color:
            return in(kColorArrowLists, kMainGroups + kAdvancedGroups + 1);
        case FocusList::ChildControl:
            break;
    }
    return kOwnStop;
}

bool IsCurrentValue(const FocusStop& stop, const MouseConfig& config, int currentProfile) {
    const int i = stop.index;
    const auto at = [](int k) { return static_cast<std::size_t>(k); };
    switch (stop.list) {
        case FocusList::Main:
            // Profiles count from 1 and region offsets from 0: the third profile region stands for
            // profile 3.
            if (mr::kProfiles.Contains(i))
                return currentProfile == i - mr::kProfiles.first + 1;
            if (mr::kWheel.Contains(i))
                return config.wheelStatus == i - mr::kWheel.first;
            if (mr::kDpiSelects.Contains(i))
                return config.dpiLevel == i - mr::kDpiSelects.first;
            if (mr::kDpiSteps.Contains(i)) {
                // Splits the offset into level and step. With 5 steps per level, offset 7 would be
                // level 1, step 2.
                const int offset = i - mr::kDpiSteps.first;
                return config.dpiStep[at(offset / mr::kDpiStepsPerLevel)] ==
                       offset % mr::kDpiStepsPerLevel;
            }
            return false;
        case FocusList::Advanced:
            if (ar::kPointerSpeeds.Contains(i))
                return config.pointerSpeed == i - ar::kPointerSpeeds.first;
            if (ar::kWheelSpeeds.Contains(i))
                return config.wheelSpeed == i - ar::kWheelSpeeds.first;
            // True whatever the interval is, so Step enters the fire group at the slider rather
            // than at an arrow.
            return i == ar::kFireSlider;
        case FocusList::Color:
            return config.ledStatus == i;
        case FocusList::ChildControl:
            break;
    }
    return false;
}

void FocusCursor::Reset(std::vector<FocusStop> order) {
    const FocusStop* before = current();
    int kept = -1;
    if (before != nullptr) {
        for (std::size_t i = 0; i < order.size(); ++i) {
            // The rectangle is left out of the comparison, so the focus survives a layout that
            // moves or resizes the region.
            if (order[i].list == before->list && order[i].index == before->index)
                kept = static_cast<int>(i);
        }
    }
    // before points into the old order_, so the search has to be finished by now.
    order_ = std::move(order);
    current_ = kept;
}

// Reduces the order to its Tab stops, moves one stop from the one holding the focus, then picks
// the region inside a group.
const FocusStop* FocusCursor::Step(bool forward,
                                   const std::function<bool(const FocusStop&)>& isCurrent) {
    if (order_.empty())
        return nullptr;
    // The Tab stops: each stop of its own, and each group where its first region is.
    std::vector<int> heads;
    // Maps a group number to its position in heads; -1 marks a group not met so far.
    std::vector<int> headOfGroup;
    int currentHead = -1;
    // If positions 1 to 3 form a group between single stops 0 and 4, heads becomes 0, 1, 4. With
    // the focus at 2, currentHead is 1, so Tab goes on to 4 and Shift+Tab to 0.
    for (int i = 0; i < static_cast<int>(order_.size()); ++i) {
        const int group = FocusGroupOf(order_[static_cast<std::size_t>(i)]);
        if (group != kOwnStop) {
            if (group >= static_cast<int>(headOfGroup.size()))
                headOfGroup.resize(static_cast<std::size_t>(group) + 1, -1);
            auto& head = headOfGroup[static_cast<std::size_t>(group)];
            if (head >= 0) {
                // Focus on a later member counts as focus on the group's head; otherwise Tab would
                // act as if nothing were focused.
                if (i == current_)
                    currentHead = head;
                continue;
            }
            head = static_cast<int>(heads.size());
        }
        if (i == current_)
            currentHead = static_cast<int>(heads.size());
        heads.push_back(i);
    }
    const int count = static_cast<int>(heads.size());
    int next = 0;
    if (currentHead < 0)
        next = forward ? 0 : count - 1;
    else
        next = (currentHead + (forward ? 1 : count - 1)) % count;
    current_ = heads[static_cast<std::size_t>(next)];
    const int group = FocusGroupOf(order_[static_cast<std::size_t>(current_)]);
    if (group != kOwnStop && isCurrent) {
        // The head is the group's first region in the order, so searching onward from it misses no
        // member. If none matches, the focus stays on the head.
        for (int i = current_; i < static_cast<int>(order_.size()); ++i) {
            const FocusStop& stop = order_[static_cast<std::size_t>(i)];
            if (FocusGroupOf(stop) == group && isCurrent(stop)) {
                current_ = i;
                break;
            }
        }
    }
    return current();
}

// Leaves the focus where it was when the stop is not found.
bool FocusCursor::FocusOn(const FocusStop& stop) {
    for (std::size_t i = 0; i < order_.size(); ++i) {
        if (order_[i].list == stop.list && order_[i].index == stop.index) {
            current_ = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

// The range check also covers -1, which means no focus. The pointer leads into order_, so it must
// not be used after the next Reset.
const FocusStop* FocusCursor::current() const {
    return current_ >= 0 && current_ < static_cast<int>(order_.size())
               ? &order_[static_cast<std::size_t>(current_)]
               : nullptr;
}

}  // namespace pelorix
