/*
 * Checks the table of file dialog kinds, its lookup by kind and the filter texts built from it.
 * Import and export of the same sort of file must share one pattern and differ in the save flag.
 * The filter texts are compared word for word in both languages, so a change of wording in the
 * table shows up here.
 */
#include "ui/file_kinds.h"

#include <gtest/gtest.h>

namespace pelorix {
namespace {

TEST(FileKinds, EveryKindHasOneEntryWhoseNamesShowItsPattern) {
    for (const FileKind kind : {FileKind::ProfileImport, FileKind::ProfileExport,
                                FileKind::MacroImport, FileKind::MacroExport}) {
        int entries = 0;
        // Counting over the whole table finds a kind that is listed twice or left out, which the
        // lookup below would not show by itself.
        for (const FileKindInfo& info : kFileKinds)
            entries += info.kind == kind ? 1 : 0;
        EXPECT_EQ(entries, 1);
        const FileKindInfo& info = FileKindInfoOf(kind);
        EXPECT_EQ(info.kind, kind);
        EXPECT_NE(info.englishName.find(info.pattern), std::string_view::npos);
        EXPECT_NE(info.chineseName.find(info.pattern), std::string_view::npos);
        EXPECT_NE(info.englishName, info.chineseName);
        // The pattern names the extension a save dialog adds.
        EXPECT_EQ(info.pattern, "*." + std::string(info.extension));
    }
}

TEST(FileKinds, ImportAndExportOfOneFileShareTheirFilter) {
    EXPECT_EQ(FileKindInfoOf(FileKind::ProfileImport).pattern,
              FileKindInfoOf(FileKind::ProfileExport).pattern);
    EXPECT_EQ(FileKindInfoOf(FileKind::MacroImport).pattern,
              FileKindInfoOf(FileKind::MacroExport).pattern);
    EXPECT_FALSE(FileKindInfoOf(FileKind::ProfileImport).save);
    EXPECT_TRUE(FileKindInfoOf(FileKind::ProfileExport).save);
    EXPECT_FALSE(FileKindInfoOf(FileKind::MacroImport).save);
    EXPECT_TRUE(FileKindInfoOf(FileKind::MacroExport).save);
}

TEST(FileKinds, FilterTextsInBothLanguages) {
    EXPECT_EQ(FileFilterName(FileKind::MacroImport, Language::English), "All Files(*.dat)");
    EXPECT_EQ(FileFilterName(FileKind::MacroImport, Language::Chinese), "所有文件(*.dat)");
    // The Qt form repeats the pattern in brackets after a space: the name "All Files(*.ini)"
    // becomes "All Files(*.ini) (*.ini)".
    EXPECT_EQ(QtFileFilter(FileKind::ProfileExport, Language::English), "All Files(*.ini) (*.ini)");
    EXPECT_EQ(QtFileFilter(FileKind::MacroExport, Language::Chinese), "所有文件(*.dat) (*.dat)");
}

}  // namespace
}  // namespace pelorix
