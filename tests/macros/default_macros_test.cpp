/*
 * Checks that the default macro file of each language loads from the build's skin folder and holds
 * the expected macros. One parameterized test runs once per Shipped value, which pairs a language
 * with the names in slot order. It loads the file into a MacroTable, compares names and repeat
 * settings, then replays each macro's steps against a set of held keys.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "config/program_paths.h"
#include "macros/key_names.h"
#include "macros/macro_file.h"

namespace pelorix {
namespace {

struct Shipped {
    Language language;
    std::vector<std::string> names;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it must stay
// in Shipped's namespace.
void PrintTo(const Shipped& shipped, std::ostream* os) {
    *os << (shipped.language == Language::English ? "English" : "Chinese");
}

class DefaultMacroFile : public ::testing::TestWithParam<Shipped> {};

TEST_P(DefaultMacroFile, HoldsNamedMacrosOfBalancedSteps) {
    const Shipped& shipped = GetParam();
    const std::string path = DefaultMacroFilePath(SkinFolder(PELORIX_BUILD_DIR), shipped.language);
    MacroTable table;
    ASSERT_EQ(LoadMacroFile(path, table), FileStatus::Ok) << path;
    // Fatal on a mismatch, because the loop below indexes names by slot number.
    ASSERT_EQ(table.macroCount, static_cast<int>(shipped.names.size()));

    for (int m = 0; m < table.macroCount; ++m) {
        const MacroSlot& slot = table.slots[m];
        SCOPED_TRACE(slot.NameUtf8());
        EXPECT_EQ(slot.NameUtf8(), shipped.names[m]);
        EXPECT_EQ(slot.repeatOn, 0);
        EXPECT_EQ(slot.repeatCount, 1);
        ASSERT_GT(slot.eventCount, 0);
        // Every press is released later and nothing is released that is not held,
        // so playing a default macro never leaves a key down.
        std::set<int> held;
        for (int j = 0; j < slot.eventCount; ++j) {
            const MacroEvent& event = slot.events[j];
            EXPECT_TRUE(IsNamedKey(event.keyCode)) << "step " << j;
            EXPECT_GT(event.delay, 0) << "step " << j;
            EXPECT_LE(event.delay, 1000) << "step " << j;
            if (event.action == kActionPress) {
                // insert reports false for a key already held, and erase below returns 0 for one
                // that is not.
                EXPECT_TRUE(held.insert(event.keyCode).second) << "pressed twice, step " << j;
            } else {
                EXPECT_EQ(event.action, kActionRelease) << "step " << j;
                EXPECT_EQ(held.erase(event.keyCode), 1u) << "released while up, step " << j;
            }
        }
        EXPECT_TRUE(held.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Languages, DefaultMacroFile,
    ::testing::Values(Shipped{Language::English,
                              {"Copy", "Paste", "Undo", "Select All & Copy", "Double Click",
                               "Type Hello"}},
                      Shipped{Language::Chinese,
                              {"复制", "粘贴", "撤销", "全选并复制", "左键双击", "输入Hello"}}),
    [](const auto& info) {
        // GoogleTest allows only letters, digits and underscores in this suffix, so the macro
        // names could not serve.
        return std::string(info.param.language == Language::English ? "English" : "Chinese");
    });

}  // namespace
}  // namespace pelorix
