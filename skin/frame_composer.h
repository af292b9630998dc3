#pragma once
// One frame of the main window as a list of drawing steps: which rectangle of
// which picture goes where, and which text in which colour in which region.
// The toolkit layer executes the steps in order onto an off-screen picture of
// the frame's size and shows it in one copy.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "config/language.h"
#include "config/mouse_config.h"
#include "skin/skin_layout.h"
#include "skin/skin_point.h"
#include "ui/ui_state.h"

namespace pelorix {

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr Rgb kTextWhite{255, 255, 255};
inline constexpr Rgb kTextYellow{255, 255, 0};
inline constexpr Rgb kTextRed{255, 0, 0};
inline constexpr Rgb kTextGray{128, 128, 128};

// The page's region list: entry k of it is region k of that page.
std::span<const SkinRegion> RegionsOf(const SkinLayout& layout, Page page);

// Picture names, relative to the skin folder.
struct PagePictures {
    const char* normal;
    const char* hover;
    const char* pressed;
};
PagePictures PicturesOf(Page page);
inline constexpr const char* kKnobPicture = "dpi_slider.jpg";
inline constexpr const char* kLedGrayPicture = "color_normal_gray.jpg";
inline constexpr const char* kLedBluePicture = "color_over_blue.jpg";

// The rectangles a page's frames ever copy from each of its pictures other
// than the normal one (the page's regions and the shared bar's), so only
// those parts need to stay decoded.
struct PictureParts {
    const char* picture;
    std::vector<SkinRegion> rects;
};
std::vector<PictureParts> PicturePartsOf(const SkinLayout& layout, Page page);

enum class DrawStepKind : std::uint8_t { Copy, Text };

struct DrawStep {
    DrawStepKind kind = DrawStepKind::Copy;
    // Copy: the rectangle source of picture goes to target, unscaled.
    std::string picture{};
    SkinRegion source{};
    SkinPoint target{};
    // Text: UTF-8, in the current language's font, placed in region by
    // TextOrigin once measured; not clipped to the region.
    std::string text{};
    SkinRegion region{};
    Rgb colour{};
    bool leftAligned = false;

    friend bool operator==(const DrawStep&, const DrawStep&) = default;
};

// Where a text of the measured size is drawn in region: 5 pixels from the
// left edge when left-aligned, else centred; always centred vertically.
// Divisions truncate toward zero, so a text wider than its region overflows
// both sides equally.
SkinPoint TextOrigin(const SkinRegion& region, std::int32_t textWidth, std::int32_t textHeight,
                     bool leftAligned);

// Everything a frame depends on, copied at the start of the paint.
struct FrameInputs {
    const SkinLayout& layout;
    std::int32_t frameWidth = 0;  // the main mask's size
    std::int32_t frameHeight = 0;

    Page page = Page::Main;
    int hoverMain = kNoRegion;
    int hoverAdv = kNoRegion;
    int hoverColor = kNoRegion;
    bool pressed = false;

    MouseConfig config{};
    int currentProfile = 0;
    Language language = Language::Chinese;

    bool driverReady = true;
    int startButtonSlot = 0;
    bool statusBlinkOn = false;
    // Shown instead of the ready text when not empty.
    std::string statusNote{};

    // Names of the stored macros: macro k is macroNames[k].
    std::vector<std::string> macroNames{};
    std::uint8_t currentMacroRepeatOn = 0;
    bool recording = false;
    int pressCount = 0;
    int releaseCount = 0;

    int ledPreviewColor = 0;
    bool ledPreviewDark = false;
};

// Equal inputs compose equal frames: the same layout and every field equal.
bool operator==(const FrameInputs& a, const FrameInputs& b);

// The frame: the page's normal picture whole, the page's hover state and
// indicators, the shared bar's buttons, then every text.
std::vector<DrawStep> ComposeMainFrame(const FrameInputs& in);

// The status line (label slot 1) for the handshake state and the note of a
// rule's switch. While the mouse waits for its confirming click the note and
// the request are shown together: the switch is why the next press is taken.
std::string StatusLineText(Language language, bool driverReady, int startButtonSlot,
                           bool statusBlinkOn, const std::string& note = {});

// The text of a button slot's function: its function name, or for a macro
// code the macro's name; empty for a code without either.
std::string FunctionLabelText(int code, const SkinLayout& layout,
                              const std::vector<std::string>& macroNames);

}  // namespace pelorix
