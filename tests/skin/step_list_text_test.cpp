#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "skin/step_list_text.h"

namespace pelorix {
namespace {

TEST(StepListTextTest, EveryFieldSurvivesTheRoundTrip) {
    const std::vector<DrawStep> steps = {
        // A picture name with a blank, as the submenu's pictures have.
        DrawStep{
            .picture = "advanced menu_over.jpg", .source = {1, 22, 333, 4444}, .target = {-5, 66}},
        DrawStep{.kind = DrawStepKind::Text,
                 .text = "中文 A\tB\\n\nC",
                 .region = {10, 20, 30, 40},
                 .colour = {255, 0, 128},
                 .leftAligned = true},
        DrawStep{.kind = DrawStepKind::Text, .text = "", .region = {0, 0, 0, 0}},
    };
    const auto parsed = ParseSteps(FormatSteps(steps));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, steps);
    // One line a step, whatever the texts hold.
    const std::string text = FormatSteps(steps);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
}

TEST(StepListTextTest, MalformedLinesAreRefused) {
    for (const char* text : {
             "copy\tp.jpg\t1 2 3\t4 5\n",             // a number missing
             "copy\tp.jpg\t1 2 3 4\t4 5 6\n",         // one too many
             "copy\tp.jpg\t1 2 x 4\t4 5\n",           // not a number
             "copy\tp.jpg\t1  2 3 4\t4 5\n",          // an empty word
             "text\t255 0 256\tleft\t1 2 3 4\tA\n",   // colour out of range
             "text\t255 0 0\tright\t1 2 3 4\tA\n",    // no such alignment
             "text\t255 0 0\tleft\t1 2 3 4\tA\\q\n",  // no such escape
             "text\t255 0 0\tleft\t1 2 3 4\tA\\\n",   // an escape cut off
             "fill\t1 2 3 4\n",                       // no such step
         }) {
        EXPECT_FALSE(ParseSteps(text).has_value()) << text;
    }
    // Blank lines and Windows line ends are no steps but no error either.
    const auto parsed = ParseSteps("\r\ncopy\tp.jpg\t1 2 3 4\t5 6\r\n\n");
    ASSERT_TRUE(parsed.has_value());
    ASSERT_EQ(parsed->size(), 1u);
    EXPECT_EQ((*parsed)[0].target, (SkinPoint{5, 6}));
}

}  // namespace
}  // namespace pelorix
