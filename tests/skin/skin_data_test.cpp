// The shipped skin: the layout files of both languages and the pictures drawn
// from them at build time, as the program finds them in the build tree.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "config/private_profile.h"
#include "skin/hidpi_picture.h"
#include "skin/skin_layout.h"

namespace pelorix {
namespace {

const std::string kSkinFolder = std::string(PELORIX_BUILD_DIR) + "/skins";
constexpr std::array kLanguages = {Language::Chinese, Language::English};
// HitTest's answer for no region; it lies above the highest index scanned, 90.
constexpr int kNone = 255;

// Both ends of a range are included: {{25, 30}, {41, 42}} gives eight indexes, and {9, 9} gives
// just 9.
std::vector<int> Indexes(std::initializer_list<std::pair<int, int>> ranges) {
    std::vector<int> out;
    for (const auto& [first, last] : ranges) {
        for (int i = first; i <= last; ++i)
            out.push_back(i);
    }
    return out;
}

// QRect's right() and bottom() are the last pixels inside: x 10 with width 30 ends at 39. The
// pixel loops below therefore run up to and including them.
QRect ToQRect(const SkinRegion& r) {
    return QRect(r.x, r.y, r.width, r.height);
}

// A picture that cannot be read comes back null, which the tests check before they read pixels.
// The common format lets pictures be compared channel by channel.
QImage Picture(const std::string& name) {
    return QImage(QString::fromStdString(kSkinFolder + "/" + name))
        .convertToFormat(QImage::Format_RGB32);
}

// The window-shape rule: a pixel is inside when some channel is at most 100.
bool Dark(const QImage& mask, int x, int y) {
    // One dark channel is enough: (255, 0, 0) is inside, while (101, 101, 101) and white are
    // outside.
    const QRgb p = mask.pixel(x, y);
    return qRed(p) <= 100 || qGreen(p) <= 100 || qBlue(p) <= 100;
}

// Both languages are loaded once, on the first call, and shared by the tests. The enum value
// serves as array index, so it must be 0 or 1. Whether the load succeeded is checked by
// BothLanguagesLoadWithoutComplaint, not here.
const SkinLayout& LayoutOf(Language language) {
    static const std::array<SkinLayout, 2> layouts = [] {
        std::array<SkinLayout, 2> loaded;
        for (Language l : kLanguages)
            LoadSkinLayout(kSkinFolder, l, loaded[static_cast<int>(l)]);
        return loaded;
    }();
    return layouts[static_cast<int>(language)];
}

enum class List { Main, Advanced, Color };

// The pointer carries no length, so the caller must keep its index within the chosen list, and it
// is valid only as long as the layout lives.
const SkinRegion* RegionsOf(const SkinLayout& layout, List list) {
    switch (list) {
        case List::Main:
            return layout.mainRegions.data();
        case List::Advanced:
            return layout.advancedRegions.data();
        case List::Color:
            return layout.colorRegions.data();
    }
    return nullptr;
}

// First index 0..last whose region holds the point, as the pointer input does.
int HitTest(const SkinRegion* regions, int last, int x, int y) {
    // The lowest index wins where regions overlap, so an earlier region hides a later one.
    for (int i = 0; i <= last; ++i) {
        if (regions[i].Contains(x, y))
            return i;
    }
    return kNone;
}

// The same index means different regions in different lists, so a hit needs both. The comparison
// lets whole results of HitsAt be compared at once.
struct Hit {
    List list;
    int index;
    friend bool operator==(const Hit&, const Hit&) = default;
};

// What each page gives a meaning to, what it acts on, and the hover indexes
// that a point there sets (the shared bar, entries 0-19 of the main list, is
// on every page).
struct Page {
    const char* name;
    List list;
    // Regions that must have an area inside the window shape. The clickable ones are a subset that
    // must also be reached by every one of their pixels.
    std::vector<int> meaningful;
    std::vector<int> clickable;
    std::vector<std::string> pictures;  // normal, hover, pressed

    // Gives at most one hit for each list scanned. The main page needs one scan, since the bar is
    // part of its own list; the other pages scan the bar and their own list separately, so one
    // point can give two hits there.
    std::vector<Hit> HitsAt(const SkinLayout& layout, int x, int y) const {
        std::vector<Hit> hits;
        const auto add = [&](List l, int last) {
            const int index = HitTest(RegionsOf(layout, l), last, x, y);
            if (index != kNone)
                hits.push_back({l, index});
        };
        switch (list) {
            case List::Main:
                // The scan starts at 0 although entry 0 is not listed as meaningful: if its region
                // covered a button, it would take that button's hits.
                add(List::Main, 90);
                break;
            case List::Advanced:
                add(List::Main, 19);
                add(List::Advanced, 33);
                break;
            case List::Color:
                add(List::Main, 19);
                add(List::Color, 4);
                break;
        }
        return hits;
    }
};

// Entry 1 has an area but is not clickable, so the two ranges start one apart.
const std::vector<int> kSharedMeaningful = Indexes({{1, 19}});
const std::vector<int> kSharedClickable = Indexes({{2, 19}});

const std::vector<Page>& Pages() {
    // An index listed as clickable must lie within the range that HitsAt scans for that page, or
    // no pixel would ever reach it. The colour page scans 0 to 4, so its entries 9 and 11 are
    // listed as meaningful only.
    static const std::vector<Page> pages = {
        {"main",
         List::Main,
         Indexes({{25, 30}, {41, 42}, {46, 57}, {60, 83}, {90, 95}}),
         Indexes({{25, 30}, {41, 42}, {46, 49}, {54, 57}, {60, 79}}),
         {"main_normal.jpg", "main_over.jpg", "main_down.jpg"}},
        {"advanced",
         List::Advanced,
         Indexes({{0, 27}, {30, 33}, {38, 39}}),
         Indexes({{0, 27}, {30, 32}}),
         {"advanced_normal.jpg", "advanced_over.jpg", "advanced_down.jpg"}},
        {"colour",
         List::Color,
         Indexes({{0, 3}, {9, 9}, {11, 11}}),
         Indexes({{0, 3}}),
         {"color_normal_pink.jpg", "color_over_red.jpg", "color_down_purple.jpg"}},
    };
    return pages;
}

// The page's own regions and the shared bar's, tagged with their lists.
std::vector<std::pair<Hit, QRect>> RegionsOnPage(const SkinLayout& layout, const Page& page,
                                                 bool clickableOnly) {
    // The bar's entries come first, then the page's. On the main page both come from the same
    // list, but 1 to 19 and 25 upwards do not meet, so no region appears twice and none is
    // compared with itself later.
    std::vector<std::pair<Hit, QRect>> out;
    for (int i : clickableOnly ? kSharedClickable : kSharedMeaningful)
        out.push_back({{List::Main, i}, ToQRect(layout.mainRegions[i])});
    for (int i : clickableOnly ? page.clickable : page.meaningful)
        out.push_back({{page.list, i}, ToQRect(RegionsOf(layout, page.list)[i])});
    return out;
}

// The order is relied on by index: repeat count, macro name, macro list, event list.
std::vector<QRect> ChildControls(const SkinLayout& layout) {
    return {ToQRect(layout.repeatCountEditRect.region), ToQRect(layout.macroNameEditRect.region),
            ToQRect(layout.macroListRect.region), ToQRect(layout.eventListRect.region)};
}

// Mean absolute difference per channel of two pictures over the pixels that
// take part.
template <typename Takes>
double MeanDifference(const QImage& a, const QImage& b, const QRect& area, Takes takes) {
    // The area must lie within both pictures. The result is on the 0 to 255 scale of one channel:
    // a single pixel that differs by 10, 20 and 30 gives 60 / 3 = 20.
    double sum = 0;
    long count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (!takes(x, y))
                continue;
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
            count += 3;
        }
    }
    // With no pixel taking part the result is 0 rather than a division by zero, so a test that
    // demands a difference fails on an empty area.
    return count == 0 ? 0 : sum / count;
}

TEST(SkinDataTest, BothLanguagesLoadWithoutComplaint) {
    for (Language language : kLanguages) {
        SCOPED_TRACE(language == Language::English ? "English" : "Chinese");
        std::vector<std::string> complaints;
        const LayoutReporter reporter{
            [&](const std::string& path) { complaints.push_back("missing " + path); },
            [&](const std::string& path, std::string_view section, int entry) {
                complaints.push_back(path + " " + std::string(section) + " " +
                                     std::to_string(entry));
            }};
        SkinLayout layout;
        EXPECT_TRUE(LoadSkinLayout(kSkinFolder, language, layout, reporter));
        // Comparing the lists, rather than their sizes, prints the complaints themselves when the
        // test fails.
        EXPECT_EQ(complaints, std::vector<std::string>{});
        for (std::size_t k = 0; k < kFunctionNameCount; ++k)
            EXPECT_FALSE(layout.functionNames[k].empty()) << "function name " << k + 1;

        // No value is cut by the reader's buffer, no label or name holds a
        // comma (it would end the text early).
        const std::array<std::tuple<LayoutFile, const char*, int, int>, 7> sections = {{
            {LayoutFile::Main, "BUTTONPOS", 0, 99},
            {LayoutFile::Main, "FUN_STRING", 1, 54},
            {LayoutFile::Color, "BUTTONPOS", 0, 12},
            {LayoutFile::Advanced, "BUTTONPOS", 0, 45},
            {LayoutFile::Advanced, "EDIT", 3, 4},
            {LayoutFile::Advanced, "MACRODISPLAY", 1, 2},
            {LayoutFile::Warning, "BUTTONPOS", 0, 2},
        }};
        for (const auto& [file, section, first, last] : sections) {
            const std::string path = LayoutFilePath(kSkinFolder, language, file);
            // The file is read again as raw text, because the entries in the loaded layout no
            // longer show whether something was cut off.
            const ProfileDocument document = ProfileDocument::Load(path);
            const bool name = std::string_view(section) == "FUN_STRING";
            for (int k = first; k <= last; ++k) {
                // An entry that is absent counts as empty text and passes both checks below.
                const std::string value = document.Find(section, std::to_string(k)).value_or("");
                EXPECT_EQ(CutToUtf16Units(value, kLayoutBufferChars - 1), value)
                    << path << " " << section << " " << k;
                // A function name is field 0 and a label is field 5, so text after a stray comma
                // shows up in field 1 or field 6. A name such as "Copy,Paste" would leave "Paste"
                // in field 1 and fail.
                const LayoutEntry entry = SplitLayoutValue(value);
                EXPECT_EQ(entry.fields[name ? 1 : 6], "") << path << " " << section << " " << k;
            }
        }
    }
}

TEST(SkinDataTest, LanguagesDifferOnlyInTheirTexts) {
    const SkinLayout& cn = LayoutOf(Language::Chinese);
    const SkinLayout& en = LayoutOf(Language::English);
    // Equal regions in both languages are what lets the tests below look at the English layout
    // alone.
    EXPECT_EQ(cn.mainRegions, en.mainRegions);
    EXPECT_EQ(cn.advancedRegions, en.advancedRegions);
    EXPECT_EQ(cn.colorRegions, en.colorRegions);
    EXPECT_EQ(cn.warningRegions, en.warningRegions);
    EXPECT_EQ(ChildControls(cn), ChildControls(en));
    // The texts themselves differ by language; what must agree is which entries have one, so that
    // no label is missing in one language only.
    const auto sameTexts = [](const auto& a, const auto& b, const char* what) {
        for (std::size_t i = 0; i < a.size(); ++i)
            EXPECT_EQ(a[i].empty(), b[i].empty()) << what << " label " << i;
    };
    sameTexts(cn.mainLabels, en.mainLabels, "main");
    sameTexts(cn.advancedLabels, en.advancedLabels, "advanced");
    sameTexts(cn.colorLabels, en.colorLabels, "colour");
    sameTexts(cn.warningLabels, en.warningLabels, "warning");
}

TEST(SkinDataTest, PicturesExistWithTheSizesTheirWindowsNeed) {
    const QImage mainMask = Picture("main_mask.jpg");
    ASSERT_FALSE(mainMask.isNull());
    for (const char* name :
         {"main_normal.jpg", "main_over.jpg", "main_down.jpg", "advanced_normal.jpg",
          "advanced_over.jpg", "advanced_down.jpg", "color_normal_pink.jpg", "color_over_red.jpg",
          "color_down_purple.jpg", "color_normal_gray.jpg", "color_over_blue.jpg"}) {
        // A missing picture has an empty size, so it fails here too, given that the mask was
        // loaded.
        EXPECT_EQ(Picture(name).size(), mainMask.size()) << name;
    }
    // The silhouette is not a rectangle: some pixel of the frame is outside.
    bool someOutside = false;
    // Only the top and bottom rows are looked at; one light pixel in either is enough.
    for (int x = 0; x < mainMask.width(); ++x) {
        someOutside =
            someOutside || !Dark(mainMask, x, 0) || !Dark(mainMask, x, mainMask.height() - 1);
    }
    EXPECT_TRUE(someOutside);

    const QImage knob = Picture("dpi_slider.jpg");
    ASSERT_FALSE(knob.isNull());
    // The knob picture must be at least as large as each slider step, in both directions.
    for (int k = 60; k <= 79; ++k) {
        const SkinRegion& step = LayoutOf(Language::English).mainRegions[k];
        EXPECT_GE(knob.width(), step.width) << k;
        EXPECT_GE(knob.height(), step.height) << k;
    }

    for (const std::string prefix : {"menu", "advanced menu", "warning"}) {
        const QImage mask = Picture(prefix + "_mask.jpg");
        ASSERT_FALSE(mask.isNull()) << prefix;
        for (const char* state : {"_normal.jpg", "_over.jpg", "_down.jpg"}) {
            // The warning window has no pressed picture.
            if (prefix == "warning" && std::string_view(state) == "_down.jpg")
                continue;
            EXPECT_EQ(Picture(prefix + state).size(), mask.size()) << prefix << state;
        }
    }
    // The function menu has 10 rows, the submenu up to 12; with equal rows
    // the macro submenu's last item lines up with its category.
    const QImage menu = Picture("menu_mask.jpg");
    const QImage subMenu = Picture("advanced menu_mask.jpg");
    // Without this, two heights too small for their rows would both divide to 0 and pass as equal.
    // A menu 250 pixels high, for example, has rows of 25 and needs a submenu of 300.
    EXPECT_GT(menu.height() / 10, 0);
    EXPECT_EQ(menu.height() / 10, subMenu.height() / 12);
}

// Screens of a higher pixel ratio paint from the "@2x" pictures: each 1x
// picture has one, twice as large, read by Qt with a ratio of 2, showing the
// same drawing (its half-size copy is close to the 1x picture) and, for masks,
// the same shape.
TEST(SkinDataTest, EveryPictureHasASharpTwiceAsLargeTwin) {
    std::vector<std::string> names;
    // Only the folder itself is listed, not its subfolders. The twins are left out here and
    // reached through their 1x names.
    for (const auto& entry : std::filesystem::directory_iterator(kSkinFolder)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".jpg") && name.find("@2x") == std::string::npos)
            names.push_back(name);
    }
    // Keeps the loop from passing on a folder that is empty or only partly built.
    ASSERT_GE(names.size(), 23u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const QImage normal = Picture(name);
        const std::string twinName = HiDpiPictureName(name);
        const QImage twin = Picture(twinName);
        ASSERT_FALSE(twin.isNull()) << twinName;
        EXPECT_EQ(twin.devicePixelRatio(), 2);
        ASSERT_EQ(twin.size(), normal.size() * 2);
        // Smooth scaling blends neighbouring pixels, so the reduced twin can be compared with the
        // 1x picture pixel by pixel.
        const QImage half =
            twin.scaled(normal.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        double difference = 0;
        int maskMismatches = 0;
        for (int y = 0; y < normal.height(); ++y) {
            for (int x = 0; x < normal.width(); ++x) {
                const QRgb a = normal.pixel(x, y);
                const QRgb b = half.pixel(x, y);
                difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                              std::abs(qBlue(a) - qBlue(b));
                // Samples the top left pixel of the 2 by 2 block that stands for this one: (10, 7)
                // is compared with (20, 14). A mismatch adds 1.
                maskMismatches += Dark(normal, x, y) != Dark(twin, 2 * x, 2 * y);
            }
        }
        const double pixels = double(normal.width()) * normal.height();
        // This sum is not divided by three as in MeanDifference, so the limit of 12 means an
        // average of 4 per channel.
        EXPECT_LT(difference / pixels, 12.0);
        if (name.find("_mask") != std::string::npos) {
            // Fewer than one pixel in a hundred may change sides, which leaves room for small
            // differences along the edge of the shape.
            EXPECT_LT(maskMismatches / pixels, 0.01);
        }
    }
}

TEST(SkinDataTest, MeaningfulRegionsHaveAreaAndLieInsideTheWindowShape) {
    const QImage mask = Picture("main_mask.jpg");
    const QImage warningMask = Picture("warning_mask.jpg");
    ASSERT_FALSE(mask.isNull());
    ASSERT_FALSE(warningMask.isNull());
    const auto inside = [](const QImage& shape, const QRect& r) {
        // Comes before the pixel loop, because pixels may only be read within the picture.
        if (!shape.rect().contains(r))
            return false;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                if (!Dark(shape, x, y))
                    return false;
            }
        }
        return true;
    };
    const SkinLayout& layout = LayoutOf(Language::English);
    for (const Page& page : Pages()) {
        for (const auto& [hit, rect] : RegionsOnPage(layout, page, false)) {
            SCOPED_TRACE(std::string(page.name) + " region " + std::to_string(hit.index));
            EXPECT_GT(rect.width(), 0);
            EXPECT_GT(rect.height(), 0);
            EXPECT_TRUE(inside(mask, rect));
        }
    }
    // The child controls sit on the main window, so they are held against its mask; the warning
    // regions below have a window and a mask of their own.
    for (const QRect& control : ChildControls(layout)) {
        EXPECT_FALSE(control.isEmpty());
        EXPECT_TRUE(inside(mask, control));
    }
    for (const SkinRegion& region : layout.warningRegions) {
        EXPECT_FALSE(ToQRect(region).isEmpty());
        EXPECT_TRUE(inside(warningMask, ToQRect(region)));
    }
}

TEST(SkinDataTest, EveryPixelOfAClickableRegionReachesThatRegionAlone) {
    const SkinLayout& layout = LayoutOf(Language::English);
    const std::vector<QRect> controls = ChildControls(layout);
    for (const Page& page : Pages()) {
        for (const auto& [hit, rect] : RegionsOnPage(layout, page, true)) {
            SCOPED_TRACE(std::string(page.name) + " region " + std::to_string(hit.index));
            // Pixels that would not act on this region and no other. Counting them gives one
            // failure per region instead of one per pixel.
            int stray = 0;
            for (int y = rect.top(); y <= rect.bottom(); ++y) {
                for (int x = rect.left(); x <= rect.right(); ++x) {
                    // Child controls cover the page on the advanced page only, so a clickable
                    // pixel beneath one counts as stray there.
                    const bool underControl =
                        page.list == List::Advanced &&
                        std::any_of(controls.begin(), controls.end(),
                                    [&](const QRect& c) { return c.contains(x, y); });
                    // The result must be exactly this one hit. No hit, an earlier region of the
                    // same list, or a second hit in the other list all make the pixel stray.
                    if (underControl || page.HitsAt(layout, x, y) != std::vector<Hit>{hit})
                        ++stray;
                }
            }
            EXPECT_EQ(stray, 0);
        }
    }
    // The three controls cut out of the advanced page's paint region must not
    // overlap, or the cut would put their overlap back.
    EXPECT_FALSE(controls[1].intersects(controls[2]));
    EXPECT_FALSE(controls[1].intersects(controls[3]));
    EXPECT_FALSE(controls[2].intersects(controls[3]));
}

TEST(SkinDataTest, RegionsCopiedFromStatePicturesDoNotOverlap) {
    const SkinLayout& layout = LayoutOf(Language::English);
    for (const Page& page : Pages()) {
        auto regions = RegionsOnPage(layout, page, false);
        if (page.list == List::Advanced) {
            // The controls are no entries of a region list, so they carry kNone and appear as 255
            // in a failure message.
            for (const QRect& control : ChildControls(layout))
                regions.push_back({{List::Advanced, kNone}, control});
        }
        for (std::size_t i = 0; i < regions.size(); ++i) {
            // Starting after i takes each pair once, and never a region with itself.
            for (std::size_t j = i + 1; j < regions.size(); ++j) {
                const auto& [a, ra] = regions[i];
                const auto& [b, rb] = regions[j];
                // A DPI level's marker is drawn over that level's select
                // button, after it, and must lie within it.
                if (page.list == List::Main && b.index - a.index == 26 && a.index >= 54 &&
                    a.index <= 57) {
                    // The difference of 26 pairs button 54 with marker 80, up to 57 with 83.
                    // Indexes rise within the page's list, so the button is the first of the pair.
                    EXPECT_TRUE(ra.contains(rb)) << page.name << " " << a.index;
                    continue;
                }
                EXPECT_FALSE(ra.intersects(rb))
                    << page.name << " regions " << a.index << " and " << b.index;
            }
        }
    }
}

TEST(SkinDataTest, StatePicturesDifferInsideRegionsAndAgreeOutside) {
    const SkinLayout& layout = LayoutOf(Language::English);
    // JPEG blocks that straddle a region's edge differ a little between states.
    constexpr int kBlockMargin = 16;
    for (const Page& page : Pages()) {
        const QImage normal = Picture(page.pictures[0]);
        const QImage hover = Picture(page.pictures[1]);
        const QImage pressed = Picture(page.pictures[2]);
        ASSERT_FALSE(normal.isNull() || hover.isNull() || pressed.isNull()) << page.name;
        const auto everywhere = [](int, int) { return true; };
        for (const auto& [hit, rect] : RegionsOnPage(layout, page, true)) {
            SCOPED_TRACE(std::string(page.name) + " region " + std::to_string(hit.index));
            // All three pairs are compared, since hover and pressed could each differ from normal
            // and still look the same as one another.
            EXPECT_GT(MeanDifference(normal, hover, rect, everywhere), 4.0);
            EXPECT_GT(MeanDifference(normal, pressed, rect, everywhere), 4.0);
            EXPECT_GT(MeanDifference(hover, pressed, rect, everywhere), 4.0);
        }
        // Built from all meaningful regions, not just the clickable ones, and grown by the margin
        // on every side: a region 30 pixels wide keeps 62 out of the comparison.
        std::vector<QRect> near;
        for (const auto& [hit, rect] : RegionsOnPage(layout, page, false))
            near.push_back(rect.adjusted(-kBlockMargin, -kBlockMargin, kBlockMargin, kBlockMargin));
        const auto outside = [&](int x, int y) {
            return std::none_of(near.begin(), near.end(),
                                [&](const QRect& r) { return r.contains(x, y); });
        };
        // The area is the whole normal picture, so the other two must have its size, as
        // PicturesExistWithTheSizesTheirWindowsNeed checks.
        EXPECT_LT(MeanDifference(normal, hover, normal.rect(), outside), 1.0) << page.name;
        EXPECT_LT(MeanDifference(normal, pressed, normal.rect(), outside), 1.0) << page.name;
    }
}

TEST(SkinDataTest, LedPreviewShowsADistinctColourInEachPicture) {
    const QRect preview = ToQRect(LayoutOf(Language::English).colorRegions[11]);
    const auto everywhere = [](int, int) { return true; };
    std::vector<QImage> pictures;
    // The grey, unlit picture must stay last: the glow check below takes it from the back and
    // treats the others as lit.
    for (const char* name : {"color_normal_pink.jpg", "color_over_red.jpg", "color_down_purple.jpg",
                             "color_over_blue.jpg", "color_normal_gray.jpg"}) {
        pictures.push_back(Picture(name));
        ASSERT_FALSE(pictures.back().isNull()) << name;
    }
    // Each pair is compared, so two colours that share the same drawing are found wherever they
    // stand in the list.
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        for (std::size_t j = i + 1; j < pictures.size(); ++j)
            EXPECT_GT(MeanDifference(pictures[i], pictures[j], preview, everywhere), 1.0)
                << i << " " << j;
    }
    // Lit, the preview glows: it has many more strongly coloured pixels than unlit.
    const auto colourfulPixels = [&preview](const QImage& picture) {
        int count = 0;
        for (int y = preview.top(); y <= preview.bottom(); ++y) {
            for (int x = preview.left(); x <= preview.right(); ++x) {
                const QRgb p = picture.pixel(x, y);
                // The spread between the strongest and weakest channel: 0 for any grey, 100 for
                // (200, 100, 120), which counts as strongly coloured.
                const int chroma = std::max({qRed(p), qGreen(p), qBlue(p)}) -
                                   std::min({qRed(p), qGreen(p), qBlue(p)});
                count += chroma > 48 ? 1 : 0;
            }
        }
        return count;
    };
    const int unlit = colourfulPixels(pictures.back());
    // Stops before the unlit picture. Each lit one needs more than ten times its count, and at
    // least one coloured pixel even if the unlit count is 0.
    for (std::size_t i = 0; i + 1 < pictures.size(); ++i)
        EXPECT_LT(10 * unlit, colourfulPixels(pictures[i])) << i;
}

}  // namespace
}  // namespace pelorix
