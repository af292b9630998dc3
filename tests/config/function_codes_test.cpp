/*
 * Pins function code lookups, factory settings and derived speed values to literal results. Codes
 * are tested on both sides of range edges, where an off-by-one mistake would show. The tests share
 * no state and can run in any order.
 */
#include "config/function_codes.h"

#include <gtest/gtest.h>

#include "config/mouse_config.h"

namespace pelorix {
namespace {

TEST(FunctionCodesTest, CatalogueBoundaries) {
    struct Case {
        int code;
        std::optional<int> device;
        int dpiAction;
    };
    // Keeps "no device code" apart from device code 0, which code 0 really has.
    const std::optional<int> none;
    const Case cases[] = {
        {-1, none, 0}, {0, 0, 0},   {1, 1, 0},   {5, 5, 0},   {6, 31, 2},    {7, none, 0},
        {10, none, 0}, {11, 7, 0},  {16, 12, 0}, {17, 31, 1}, {18, 31, -1},  {19, 31, 0},
        {20, none, 0}, {21, 13, 0}, {25, 17, 0}, {26, 31, 0}, {27, 31, 0},   {30, 31, 0},
        {31, 31, 0},   {40, 31, 0}, {41, 31, 0}, {52, 31, 0}, {53, none, 0}, {1000, none, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeviceCodeOf(c.code), c.device) << "code " << c.code;
        EXPECT_EQ(DpiActionOf(c.code), c.dpiAction) << "code " << c.code;
        // An empty optional never equals the constant, so a code without a device code must not
        // count as a PC function.
        EXPECT_EQ(IsPcFunction(c.code), c.device == PC_FUNCTION_CODE) << "code " << c.code;
    }
    // The mouse is never sent device code 6.
    for (int code = -5; code < 60; ++code)
        EXPECT_NE(DeviceCodeOf(code), 6) << "code " << code;
}

TEST(FunctionCodesTest, MacroCodesNameMacrosZeroToEleven) {
    EXPECT_EQ(MacroIndexOf(40), std::nullopt);
    // The index is the code minus 41, so 52 gives 11.
    EXPECT_EQ(MacroIndexOf(41), 0);
    EXPECT_EQ(MacroIndexOf(52), 11);
    EXPECT_EQ(MacroIndexOf(53), std::nullopt);
}

TEST(MouseConfigTest, FactoryValuesKeepTheMacroMode) {
    MouseConfig config;
    // Set before the reset because it must survive; the values on the next two lines must be
    // overwritten.
    config.MACRO_MODE2 = 1;
    config.buttonFunction = {7, 7, 7, 7, 7, 7};
    config.dpiStep = {0, 0, 0, 0};
    config.SetFactoryValues();

    MouseConfig expected;
    expected.buttonFunction = {1, 2, 3, 5, 4, 6};
    expected.MACRO_MODE2 = 1;
    expected.dpiStep = {1, 2, 3, 4};
    expected.dpiEnabled = {true, true, true, true};
    expected.pointerSpeed = 4;
    expected.wheelSpeed = 2;
    expected.fireTime = 50;
    expected.appliedDpiStep = {1, 2, 3, 4};
    expected.dpiStepRegion = {61, 67, 73, 79};
    EXPECT_EQ(config, expected);
    EXPECT_TRUE(config.HasLeftClick());
    // Slot 0 held the only 1, so no left click remains.
    config.buttonFunction[0] = 2;
    EXPECT_FALSE(config.HasLeftClick());
}

TEST(MouseConfigTest, DerivedSystemValues) {
    EXPECT_EQ(PointerSpeedOf(0), 1);
    // The results fit doubling, with 0 raised to 1 and a cap at 18.
    EXPECT_EQ(PointerSpeedOf(4), 8);
    EXPECT_EQ(PointerSpeedOf(9), 18);
    EXPECT_EQ(PointerSpeedOf(255), 18);
    EXPECT_EQ(ScrollLinesOf(9), 10);
    // Fits whole-number division by 8: 300 gives 37, and 7 gives 0.
    EXPECT_EQ(FireIntervalOf(300), 37);
    EXPECT_EQ(FireIntervalOf(7), 0);
}

}  // namespace
}  // namespace pelorix
