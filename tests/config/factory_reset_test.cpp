#include "config/factory_reset.h"

#include <gtest/gtest.h>

#include "config/settings_file.h"
#include "test_support.h"

namespace pelorix {
namespace {

// Factory sections whose profiles differ in K2 and FIRE_TIME only.
std::string FactorySections() {
    std::string text = "[Init]\nCurConfig=3\n";
    const std::pair<const char*, int> sections[] = {{"CfgReset2", 12},
                                                    {"CfgReset3", 13},
                                                    {"CfgReset4", 14},
                                                    {"CfgReset5", 15},
                                                    {"CfgReset_EN5", 25}};
    for (const auto& [name, tag] : sections) {
        text += std::string("[") + name + "]\nK1=1\nK2=" + std::to_string(tag) +
                "\nFIRE_TIME=" + std::to_string(tag) + "\nMACRO_MODE2=1\n";
    }
    return text;
}

TEST(FactoryResetTest, RestoresEveryProfileInOrderAndReloadsTheCurrentOne) {
    for (const Language language : {Language::Chinese, Language::English}) {
        test::ScratchDir dir;
        const auto path = dir / "config.ini";
        test::WriteFile(path, FactorySections());
        MouseConfig config;
        config.MACRO_MODE2 = 1;
        config.fireTime = 7;
        ASSERT_TRUE(RestoreFactoryProfiles(path, 3, language, config));

        MouseConfig expected;
        LoadProfile(path, 3, true, language, expected);
        EXPECT_EQ(config, expected);  // the record is the restored profile 3

        MouseConfig profile1;
        LoadProfile(path, 1, false, language, profile1);
        MouseConfig builtIn;
        builtIn.SetFactoryValues();
        builtIn.MACRO_MODE2 = 1;  // kept from the record
        EXPECT_EQ(profile1, builtIn);

        for (int n = 2; n <= 5; ++n) {
            MouseConfig saved, factory;
            LoadProfile(path, n, false, language, saved);
            LoadProfile(path, n, true, language, factory);
            EXPECT_EQ(saved, factory) << n;
        }
        MouseConfig five;
        LoadProfile(path, 5, false, language, five);
        // Profile 5 comes from the English factory section in English only.
        EXPECT_EQ(five.buttonFunction[1], language == Language::English ? 25 : 15);
    }
}

}  // namespace
}  // namespace pelorix
