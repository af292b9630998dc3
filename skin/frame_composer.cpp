/*
 * Turns the state of the window into an ordered list of picture copies and texts; nothing is drawn
 * here. Composer starts with the page's normal picture, then adds the page's own highlights, the
 * bar shared by the pages, and the labels, so a later step covers an earlier one. Regions and
 * labels are found by index, and the shared bar takes the first entries of the main page's lists.
 * PicturePartsOf names the parts of the highlight pictures a page can use, and operator== tells
 * whether two inputs give the same frame.
 */
#include "skin/frame_composer.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <tuple>

#include "config/function_codes.h"
#include "skin/skin_regions.h"

namespace pelorix {
namespace {

namespace mr = main_region;
namespace ar = advanced_region;
namespace cr = color_region;

// The shared bar starts at index 0 of mainRegions, so a label slot below this number is also a
// main region index.
constexpr int kSharedBarEntries = mr::kSharedBar.size();

// How many labels each page draws; past the shared bar, the advanced and
// colour pages' labels are their own regions' (label i is region i - 20).
constexpr int kMainLabelSlots = 54;
// With a shared bar of 20 entries, 66 slots reach the advanced entries 0 to 45.
constexpr int kAdvancedLabelSlots = 66;
// In the same way, 33 slots reach the colour entries 0 to 12.
constexpr int kColorLabelSlots = 33;

// The fireTime at which the slider's bar is drawn at its full width.
constexpr std::uint32_t kFireTimeScale = 300;
// Only a reservation: a frame with more steps still works, at the price of another allocation.
constexpr std::size_t kFrameStepsReserved = 128;

// Builds a single frame. It keeps a reference to the inputs, so they must outlive it, and Compose
// moves the steps out, so each frame needs a new Composer.
class Composer {
  public:
    explicit Composer(const FrameInputs& in) : in_(in), pictures_(PicturesOf(in.page)) {}

    std::vector<DrawStep> Compose() {
        // Composed at every hover move: one allocation for the copies and labels.
        steps_.reserve(kFrameStepsReserved);
        // Must be the first step: it covers the whole frame and would hide whatever was drawn
        // before it.
        CopyAt(pictures_.normal, {0, 0, in_.frameWidth, in_.frameHeight});
        DrawPageRegions();
        DrawCommonRegions();
        DrawLabels();
        return std::move(steps_);
    }

  private:
    std::span<const SkinRegion> PageRegions() const { return RegionsOf(in_.layout, in_.page); }

    // The hovered index within the current page's own list. The shared bar does not use this; it
    // looks at hoverMain on each page.
    int PageHover() const {
        switch (in_.page) {
            case Page::Advanced:
                return in_.hoverAdv;
            case Page::Color:
                return in_.hoverColor;
            case Page::Main:
                break;
        }
        return in_.hoverMain;
    }

    // Source and target are the same place, since a page's pictures share one geometry: copying a
    // rectangle from the pressed picture switches just that part of the page to its pressed look.
    void CopyAt(const char* picture, const SkinRegion& rect) {
        steps_.push_back(DrawStep{.kind = DrawStepKind::Copy,
                                  .picture = picture,
                                  .source = rect,
                                  .target = {rect.x, rect.y}});
    }

    // Copies entry index of the page's list; an index outside the list (only
    // out-of-range settings give one) draws nothing.
    void CopyEntry(const char* picture, int index) {
        const auto regions = PageRegions();
        if (index < 0 || static_cast<std::size_t>(index) >= regions.size())
            return;
        CopyAt(picture, regions[static_cast<std::size_t>(index)]);
    }

    // The hover copy comes before the indicators, so a lit indicator covers it: the current DPI
    // marker keeps its pressed look while the mouse is over it.
    void DrawPageRegions() {
        const int hover = PageHover();
        if (hover != kNoRegion)
            CopyEntry(in_.pressed ? pictures_.pressed : pictures_.hover, hover);
        switch (in_.page) {
            case Page::Main:
                DrawMainIndicators();
                break;
            case Page::Advanced:
                DrawAdvancedIndicators();
                break;
            case Page::Color:
                DrawColorIndicators();
                break;
        }
    }

    void DrawMainIndicators() {
        const MouseConfig& c = in_.config;
        // dpiLevel counts from 0, so level 2 lights the third marker.
        CopyEntry(pictures_.pressed, mr::kDpiMarkers.first + c.dpiLevel);
        const auto& regions = in_.layout.mainRegions;
        for (int level = 0; level < kDpiLevels; ++level) {
            const auto l = static_cast<std::size_t>(level);
            // The index of the main region where this level's knob sits. A negative or too large
            // index leaves the knob out.
            const int k = c.dpiStepRegion[l];
            if (k >= 0 && static_cast<std::size_t>(k) < regions.size()) {
                const SkinRegion& knob = regions[static_cast<std::size_t>(k)];
                // The knob is a picture of its own, so its source starts at 0, 0. CopyAt would
                // read it at the region's place on the page instead.
                steps_.push_back(DrawStep{.kind = DrawStepKind::Copy,
                                          .picture = kKnobPicture,
                                          .source = {0, 0, knob.width, knob.height},
                                          .target = {knob.x, knob.y}});
            }
            if (c.dpiEnabled[l])
                CopyEntry(pictures_.pressed, mr::kDpiSwitches.first + level);
        }
        // Any value other than 0 counts as reversed, so one of the two regions is always lit.
        CopyEntry(pictures_.pressed, c.wheelStatus == 0 ? mr::kWheelNormal : mr::kWheelReversed);
        // Buttons and marks run in parallel: hovering the button at offset 2 lights the mark at
        // offset 2. A hovered button takes precedence, so the blinking start mark shows only while
        // no button is hovered.
        if (mr::kButtons.Contains(in_.hoverMain)) {
            CopyEntry(pictures_.hover, in_.hoverMain - mr::kButtons.first + mr::kButtonMarks.first);
        } else if (!in_.driverReady) {
            // startButtonSlot counts from 1, hence the - 1: slot 1 gives the first mark. The blink
            // switches between two pictures, so the mark stays highlighted in both phases.
            CopyEntry(in_.statusBlinkOn ? pictures_.hover : pictures_.pressed,
                      mr::kButtonMarks.first - 1 + in_.startButtonSlot);
        }
    }

    void DrawAdvancedIndicators() {
        const MouseConfig& c = in_.config;
        if (in_.recording)
            CopyEntry(pictures_.pressed, ar::kRecord);
        // Both speeds are offsets from the first region of their range, so 0 lights the first one.
        CopyEntry(pictures_.pressed, ar::kPointerSpeeds.first + c.pointerSpeed);
        CopyEntry(pictures_.pressed, ar::kWheelSpeeds.first + c.wheelSpeed);
        // A copy, because only the width is changed and the layout must keep the full bar. With a
        // width of 150, a fireTime of 100 gives 100 * 150 / 300 = 50. Multiplying first matters:
        // 100 / 300 in whole numbers would be 0.
        SkinRegion bar = in_.layout.advancedRegions[ar::kFireSlider];
        // Unsigned, as the bar has always been computed; values outside
        // 0 ... 300 only come from a hand-edited settings file.
        bar.width =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(c.fireTime) *
                                      static_cast<std::uint32_t>(bar.width) / kFireTimeScale);
        // A short time can round down to no width at all, and then no step is added.
        if (bar.width != 0)
            CopyAt(pictures_.pressed, bar);
        if (c.MACRO_MODE2 != 0)
            CopyEntry(pictures_.pressed, ar::kMacroMode);
        if (in_.currentMacroRepeatOn == 1)
            CopyEntry(pictures_.pressed, ar::kRepeat);
    }

    void DrawColorIndicators() {
        // ledStatus is used as a colour region index directly, without the first-of-range offset
        // that the other settings get.
        CopyEntry(pictures_.pressed, in_.config.ledStatus);
        // Dark takes precedence over the colour, whatever ledPreviewColor says.
        if (in_.ledPreviewDark) {
            CopyEntry(kLedGrayPicture, cr::kLedPreview);
            return;
        }
        // Colours 2 and 3 are taken from the page's hover and pressed pictures, so only blue and
        // gray need pictures of their own. Those two are read at the same rectangle, so they must
        // match the page's geometry.
        switch (in_.ledPreviewColor) {
            case 0:
                CopyEntry(kLedBluePicture, cr::kLedPreview);
                break;
            case 2:
                CopyEntry(pictures_.hover, cr::kLedPreview);
                break;
            case 3:
                CopyEntry(pictures_.pressed, cr::kLedPreview);
                break;
            default:  // 1: the normal picture already shows pink
                break;
        }
    }

    void DrawCommonRegions() {
        // Relies on the values of Page following the order of the tabs in the bar.
        const int tab = mr::kTabs.first + static_cast<int>(in_.page);
        // Each region gets at most one copy, and the order of the tests decides which: the current
        // profile stays pressed even under the mouse, while the current tab or language shows the
        // hover picture when hovered.
        for (int i = 0; i < kSharedBarEntries; ++i) {
            const SkinRegion& r = in_.layout.mainRegions[static_cast<std::size_t>(i)];
            // currentProfile counts from 1, so profile 1 is the first region of kProfiles.
            if (i == mr::kProfiles.first - 1 + in_.currentProfile) {
                CopyAt(pictures_.pressed, r);
            } else if (i == in_.hoverMain) {
                CopyAt(in_.pressed ? pictures_.pressed : pictures_.hover, r);
            } else if (i == tab || (i == mr::kChinese && in_.language == Language::Chinese) ||
                       (i == mr::kEnglish && in_.language == Language::English)) {
                CopyAt(pictures_.pressed, r);
            }
        }
    }

    // The step carries the region and the alignment instead of a position, because the text's size
    // is not known here; TextOrigin works out the position once it is.
    void AddText(std::string text, const SkinRegion& region, Rgb colour, bool leftAligned) {
        // An empty text draws nothing.
        if (text.empty())
            return;
        steps_.push_back(DrawStep{.kind = DrawStepKind::Text,
                                  .text = std::move(text),
                                  .region = region,
                                  .colour = colour,
                                  .leftAligned = leftAligned});
    }

    // Walks the slots of the page. Slots of the shared bar use the main page's labels and regions
    // on each page; the later ones belong to the page itself.
    void DrawLabels() {
        const SkinLayout& layout = in_.layout;
        int slots = kMainLabelSlots;
        if (in_.page == Page::Advanced)
            slots = kAdvancedLabelSlots;
        else if (in_.page == Page::Color)
            slots = kColorLabelSlots;
        for (int i = 0; i < slots; ++i) {
            const auto slot = static_cast<std::size_t>(i);
            const Rgb colour = i == mr::kStatus ? kTextYellow : kTextWhite;
            // Tested first, so that the live status text replaces the layout's label for this
            // slot.
            if (i == mr::kStatus) {
                AddText(StatusLineText(in_.language, in_.driverReady, in_.startButtonSlot,
                                       in_.statusBlinkOn, in_.statusNote),
                        layout.mainRegions[slot], colour, false);
            } else if (i < kSharedBarEntries) {
                AddText(layout.mainLabels[slot], layout.mainRegions[slot], colour, false);
            } else if (in_.page == Page::Main) {
                DrawMainLabel(i);
            } else if (in_.page == Page::Advanced) {
                // This method takes an index into the advanced lists, while DrawColorLabel takes
                // the slot and subtracts the shared bar itself.
                DrawAdvancedLabel(i - kSharedBarEntries);
            } else {
                DrawColorLabel(i);
            }
        }
    }

    void DrawMainLabel(int i) {
        const SkinLayout& layout = in_.layout;
        const auto slot = static_cast<std::size_t>(i);
        if (mr::kButtons.Contains(i)) {
            const int code =
                in_.config.buttonFunction[static_cast<std::size_t>(i - mr::kButtons.first)];
            // A hovered button's label turns red. Button labels are the only left-aligned ones; a
            // code without a name gives an empty text, which AddText drops.
            AddText(FunctionLabelText(code, layout, in_.macroNames), layout.mainRegions[slot],
                    in_.hoverMain == i ? kTextRed : kTextWhite, true);
        } else if (mr::kDpiLabels.Contains(i)) {
            // The DPI labels run parallel to dpiEnabled, so offset 1 shows whether level 1 is on.
            const bool enabled =
                in_.config.dpiEnabled[static_cast<std::size_t>(i - mr::kDpiLabels.first)];
            AddText(layout.mainLabels[slot], layout.mainRegions[slot],
                    enabled ? kTextRed : kTextGray, false);
        } else {
            AddText(layout.mainLabels[slot], layout.mainRegions[slot], kTextWhite, false);
        }
    }

    void DrawAdvancedLabel(int entry) {
        const SkinLayout& layout = in_.layout;
        // Any language other than Chinese gets the English words.
        const bool english = in_.language != Language::Chinese;
        std::string text;
        // These entries show live state, so their text is built for each frame; the others come
        // from the layout.
        switch (entry) {
            case ar::kRecord:
                if (in_.recording)
                    text = english ? "Stop" : "停止";
                else
                    text = english ? "Record" : "录制";
                break;
            case ar::kFireTime:
                text = std::to_string(in_.config.fireTime) + "ms";
                break;
            case ar::kPressCount:
                text = "[↓]" + std::to_string(in_.pressCount);
                break;
            case ar::kReleaseCount:
                text = "[↑]" + std::to_string(in_.releaseCount);
                break;
            default:
                text = layout.advancedLabels[static_cast<std::size_t>(entry)];
                break;
        }
        AddText(std::move(text), layout.advancedRegions[static_cast<std::size_t>(entry)],
                in_.hoverAdv == entry ? kTextRed : kTextWhite, false);
    }

    void DrawColorLabel(int i) {
        const SkinLayout& layout = in_.layout;
        const auto entry = static_cast<std::size_t>(i - kSharedBarEntries);
        // The DPI value is the one label of this page that depends on the settings.
        if (entry != static_cast<std::size_t>(cr::kDpiValue)) {
            AddText(layout.colorLabels[entry], layout.colorRegions[entry], kTextWhite, false);
            return;
        }
        const int level = in_.config.dpiLevel;
        // A level outside 0 ... 3 (hand-edited settings) reads as step 0.
        const int step = level >= 0 && level < kDpiLevels
                             ? in_.config.appliedDpiStep[static_cast<std::size_t>(level)]
                             : 0;
        // Steps 0 and 1, and any step not tested below, read as 1200. So a dpiLevel of 5 becomes
        // step 0 and shows 1200.
        const char* value = "1200";
        if (step == 4)
            value = "3200";
        else if (step == 3)
            value = "2400";
        else if (step == 2)
            value = "1600";
        AddText(value, layout.colorRegions[entry], kTextWhite, false);
    }

    // Not a copy: ComposeMainFrame's argument stays alive for the whole call, which is as long as
    // its Composer lives.
    const FrameInputs& in_;
    PagePictures pictures_;
    std::vector<DrawStep> steps_;
};

}  // namespace

PagePictures PicturesOf(Page page) {
    switch (page) {
        case Page::Advanced:
            // The literals have static lifetime, so a DrawStep may keep the pointer after the
            // Composer is gone.
            return {"advanced_normal.jpg", "advanced_over.jpg", "advanced_down.jpg"};
        case Page::Color:
            return {"color_normal_pink.jpg", "color_over_red.jpg", "color_down_purple.jpg"};
        case Page::Main:
            break;
    }
    return {"main_normal.jpg", "main_over.jpg", "main_down.jpg"};
}

// The span only views the layout's list, so it must not be used after the layout is gone or its
// list has changed size.
std::span<const SkinRegion> RegionsOf(const SkinLayout& layout, Page page) {
    switch (page) {
        case Page::Advanced:
            return layout.advancedRegions;
        case Page::Color:
            return layout.colorRegions;
        case Page::Main:
            break;
    }
    return layout.mainRegions;
}

// Collects the rectangles that can be copied from a page's highlight pictures. It has to stay in
// step with Composer: the regions drawn there are the ones listed here. The normal picture and the
// knob picture are not part of the result.
std::vector<PictureParts> PicturePartsOf(const SkinLayout& layout, Page page) {
    const PagePictures pictures = PicturesOf(page);
    const std::span<const SkinRegion> regions = RegionsOf(layout, page);
    std::vector<SkinRegion> rects;
    auto add = [&rects](const SkinRegion& r) {
        // Empty rectangles and repeats are dropped. On the main page the shared bar is offered
        // twice, once by each loop below, and this keeps one copy.
        if (r.width > 0 && r.height > 0 && std::find(rects.begin(), rects.end(), r) == rects.end())
            rects.push_back(r);
    };
    // The shared bar is drawn on each page, so its main regions belong to the advanced and colour
    // pages too.
    for (int i = 0;
         i < kSharedBarEntries && static_cast<std::size_t>(i) < layout.mainRegions.size(); ++i)
        add(layout.mainRegions[static_cast<std::size_t>(i)]);
    for (const SkinRegion& r : regions)
        add(r);
    // Both pictures get the same list, because a region may appear hovered or pressed.
    std::vector<PictureParts> parts{{pictures.hover, rects}, {pictures.pressed, rects}};
    // Gray and blue serve the LED preview alone, so they need just that rectangle. The size test
    // covers a layout whose list is too short to have it.
    if (page == Page::Color && static_cast<std::size_t>(cr::kLedPreview) < regions.size()) {
        const SkinRegion& led = regions[cr::kLedPreview];
        parts.push_back({kLedGrayPicture, {led}});
        parts.push_back({kLedBluePicture, {led}});
    }
    return parts;
}

SkinPoint TextOrigin(const SkinRegion& region, std::int32_t textWidth, std::int32_t textHeight,
                     bool leftAligned) {
    // A region at x 100 with width 80 puts a text 50 wide at 100 + 30 / 2 = 115, or at 105 when
    // left-aligned. A centred text 100 wide starts at 90 and so sticks out by 10 on either side.
    const std::int32_t x = leftAligned ? region.x + 5 : region.x + (region.width - textWidth) / 2;
    return {x, region.y + (region.height - textHeight) / 2};
}

bool operator==(const FrameInputs& a, const FrameInputs& b) {
    // A field added to FrameInputs must be compared here, or a frame
    // remembered for other inputs would be shown for the new ones.
    static_assert(sizeof(FrameInputs) == 240, "compare every field of FrameInputs");
    const auto fields = [](const FrameInputs& in) {
        // std::tie holds references, so comparing copies neither the configuration nor the macro
        // names.
        return std::tie(in.frameWidth, in.frameHeight, in.page, in.hoverMain, in.hoverAdv,
                        in.hoverColor, in.pressed, in.config, in.currentProfile, in.language,
                        in.driverReady, in.startButtonSlot, in.statusBlinkOn, in.statusNote,
                        in.macroNames, in.currentMacroRepeatOn, in.recording, in.pressCount,
                        in.releaseCount, in.ledPreviewColor, in.ledPreviewDark);
    };
    // The layout is compared by address, not by content: an equal layout elsewhere counts as
    // different, and one changed in place still counts as the same.
    return &a.layout == &b.layout && fields(a) == fields(b);
}

std::vector<DrawStep> ComposeMainFrame(const FrameInputs& in) {
    return Composer(in).Compose();
}

// While the driver runs, a note replaces the standard text; before that, the line asks for the
// start button and a note only goes in front of the request.
std::string StatusLineText(Language language, bool driverReady, int startButtonSlot,
                           bool statusBlinkOn, const std::string& note) {
    const bool english = language != Language::Chinese;
    if (driverReady) {
        if (!note.empty())
            return note;
        return english ? "OK,driver is working..." : "驱动运行中...";
    }
    // In the dark phase of the blink a space takes the number's place, so "[3]" alternates with "[
    // ]" and the brackets stay.
    const std::string n = statusBlinkOn ? std::to_string(startButtonSlot) : " ";
    const std::string request = english ? "Configuration done,click key [" + n + "] to start driver"
                                        : "配置完成，请点击鼠标第[" + n + "]键运行驱动";
    if (note.empty())
        return request;
    // The note first: it says why the next press is taken. The English
    // request is cut short so that both fit the line.
    return english ? note + ": click key [" + n + "]"
                   : note + "，请点击鼠标第[" + n + "]键运行驱动";
}

// Macro codes are tried first and lead to the user's macro names; other codes count from 1 into
// the layout's names, so code 1 is functionNames[0].
std::string FunctionLabelText(int code, const SkinLayout& layout,
                              const std::vector<std::string>& macroNames) {
    if (const auto macro = MacroIndexOf(code)) {
        const auto k = static_cast<std::size_t>(*macro);
        // A macro code may point past the current list of names; it then gives an empty label
        // instead of reading beyond the end.
        return k < macroNames.size() ? macroNames[k] : std::string();
    }
    if (code >= 1 && code <= static_cast<int>(kFunctionNameCount))
        return layout.functionNames[static_cast<std::size_t>(code - 1)];
    return {};
}

}  // namespace pelorix
