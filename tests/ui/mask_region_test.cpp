/*
 * Builds small pictures in memory, turns them into regions with BuildMaskRegion and compares the
 * result with the pixels, point by point or as exact rectangle lists. Picture owns the bytes and
 * hands them over with its size and row length, so padded rows are covered too. The later part
 * cuts rectangles out of such a region, through PaintRegionOf for the controls of a layout and
 * through Subtract directly.
 */
#include "skin/mask_region.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace pelorix {
namespace {

struct Pixel {
    std::uint8_t r, g, b;
};

constexpr Pixel kBlack{0, 0, 0};
constexpr Pixel kWhite{255, 255, 255};

// A picture of width x height pixels with rows padded to bytesPerLine; the
// padding is black, so reading it would show as inside.
struct Picture {
    Picture(std::int32_t w, std::int32_t h, std::size_t stride, Pixel fill)
        : width(w), height(h), bytesPerLine(stride), bytes(stride * static_cast<std::size_t>(h)) {
        for (std::int32_t y = 0; y < h; ++y) {
            for (std::int32_t x = 0; x < w; ++x)
                Set(x, y, fill);
        }
    }
    // Unpadded rows: three bytes for each pixel, so a width of 7 gives 21 bytes per row.
    Picture(std::int32_t w, std::int32_t h, Pixel fill)
        : Picture(w, h, static_cast<std::size_t>(w) * 3, fill) {}

    // Pixels lie row after row as r, g, b. With 32 bytes per row, pixel (2, 1) starts at 1 * 32 +
    // 2 * 3 = 38. Neither coordinate is checked, so both must be inside the picture.
    void Set(std::int32_t x, std::int32_t y, Pixel p) {
        std::uint8_t* at =
            &bytes[static_cast<std::size_t>(y) * bytesPerLine + static_cast<std::size_t>(x) * 3];
        at[0] = p.r;
        at[1] = p.g;
        at[2] = p.b;
    }
    Pixel Get(std::int32_t x, std::int32_t y) const {
        const std::uint8_t* at =
            &bytes[static_cast<std::size_t>(y) * bytesPerLine + static_cast<std::size_t>(x) * 3];
        return {at[0], at[1], at[2]};
    }
    MaskRegion Region() const { return BuildMaskRegion(bytes, width, height, bytesPerLine); }

    std::int32_t width, height;
    std::size_t bytesPerLine;
    std::vector<std::uint8_t> bytes;
};

// One channel of 100 or less is enough: (120, 130, 90) is inside through its last channel, while
// (101, 101, 101) has none and is outside.
TEST(MaskRegionTest, InsideWhenSomeChannelIsAtMost100) {
    struct Case {
        Pixel pixel;
        bool inside;
    };
    const Case cases[] = {
        {{120, 130, 90}, true},  {{101, 101, 101}, false}, {{100, 255, 255}, true},
        {{255, 100, 255}, true}, {{255, 255, 100}, true},  {kBlack, true},
        {kWhite, false},
    };
    for (const Case& c : cases) {
        Picture picture(1, 1, c.pixel);
        // The casts to int make the channels print as numbers; a std::uint8_t would print as a
        // character.
        EXPECT_EQ(picture.Region().Contains(0, 0), c.inside)
            << int{c.pixel.r} << "," << int{c.pixel.g} << "," << int{c.pixel.b};
    }
}

TEST(MaskRegionTest, WholeAndEmptyMasks) {
    EXPECT_EQ(Picture(7, 5, kBlack).Region().rects, (std::vector<SkinRegion>{{0, 0, 7, 5}}));
    EXPECT_TRUE(Picture(7, 5, kWhite).Region().IsEmpty());
    EXPECT_TRUE(BuildMaskRegion({}, 0, 0, 0).IsEmpty());
    // A buffer too short for its size gives nothing rather than reading past it.
    const Picture black(4, 4, kBlack);
    // Four rows of 12 bytes need 48, and only 40 are given.
    EXPECT_TRUE(BuildMaskRegion(std::span(black.bytes).first(40), 4, 4, 12).IsEmpty());
}

TEST(MaskRegionTest, ShapeMatchesThePixelsInBandedRectangles) {
    // A silhouette with a hole, a notch and identical rows to merge; rows
    // padded to 32 bytes.
    Picture picture(9, 7, 32, kWhite);
    const char* const rows[] = {
        "..####...", ".######..", ".##..###.", ".##..###.", ".#######.", "#########", "#.......#",
    };
    for (std::int32_t y = 0; y < 7; ++y) {
        for (std::int32_t x = 0; x < 9; ++x) {
            if (rows[y][x] == '#')
                picture.Set(x, y, Pixel{40, 200, 200});
        }
    }
    const MaskRegion region = picture.Region();
    // The loops go one pixel beyond each edge, where nothing may be inside. The bounds come first
    // in the condition, so rows is not indexed outside its size.
    for (std::int32_t y = -1; y <= 7; ++y) {
        for (std::int32_t x = -1; x <= 9; ++x) {
            const bool inside = x >= 0 && y >= 0 && x < 9 && y < 7 && rows[y][x] == '#';
            EXPECT_EQ(region.Contains(x, y), inside) << x << "," << y;
        }
    }
    // Rows 2 and 3 are alike and form one band.
    ASSERT_EQ(region.rects.size(), 8u);
    // The eight rectangles are one each for rows 0, 1, 4 and 5, two for the band of rows 2 and 3,
    // and two for row 6. The band's pair follows the first two, at indexes 2 and 3.
    EXPECT_EQ(region.rects[2], (SkinRegion{1, 2, 2, 2}));
    EXPECT_EQ(region.rects[3], (SkinRegion{5, 2, 3, 2}));
}

TEST(MaskRegionTest, PaintRegionLacksTheMacroNameBoxAndBothLists) {
    SkinLayout layout;
    layout.macroNameEditRect.region = {2, 2, 4, 3};
    layout.eventListRect.region = {10, 2, 5, 6};
    layout.macroListRect.region = {2, 10, 6, 5};
    layout.repeatCountEditRect.region = {12, 12, 4, 4};
    Picture picture(20, 18, kBlack);
    for (std::int32_t y = 0; y < 18; ++y)
        picture.Set(19, y, kWhite);  // outside the window: stays outside
    const MaskRegion window = picture.Region();
    const MaskRegion paint = PaintRegionOf(window, layout);
    for (std::int32_t y = 0; y < 18; ++y) {
        for (std::int32_t x = 0; x < 20; ++x) {
            const bool underControl = layout.macroNameEditRect.region.Contains(x, y) ||
                                      layout.eventListRect.region.Contains(x, y) ||
                                      layout.macroListRect.region.Contains(x, y);
            EXPECT_EQ(paint.Contains(x, y), window.Contains(x, y) && !underControl)
                << x << "," << y;
        }
    }
    EXPECT_TRUE(paint.Contains(13, 13));  // under the repeat count box
    EXPECT_FALSE(paint.Contains(19, 5));
    // A rectangle reaching past the shape removes only what lies inside it.
    EXPECT_EQ(Subtract(window, {15, 0, 10, 18}).rects, (std::vector<SkinRegion>{{0, 0, 15, 18}}));
    // The shape ends at column 18, so a cut of columns 15 to 18 leaves the same 15 columns as the
    // longer cut before it.
    EXPECT_EQ(Subtract(window, {15, 0, 4, 18}).rects, (std::vector<SkinRegion>{{0, 0, 15, 18}}));
    // A rectangle of zero width removes nothing and does not split the region.
    EXPECT_EQ(Subtract(window, {3, 3, 0, 5}), window);

    // Rows on both sides of a gap stay apart.
    Picture gap(3, 3, kBlack);
    for (std::int32_t x = 0; x < 3; ++x)
        gap.Set(x, 1, kWhite);
    const MaskRegion split = gap.Region();
    EXPECT_EQ(split.rects, (std::vector<SkinRegion>{{0, 0, 3, 1}, {0, 2, 3, 1}}));
    EXPECT_EQ(Subtract(split, {50, 50, 1, 1}), split);
}

}  // namespace
}  // namespace pelorix
