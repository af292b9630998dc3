#pragma once
// Texts of the window that have one form per interface language.

#include <QString>

#include "config/language.h"

namespace pelorix {

inline QString ByLanguage(Language language, const QString& english, const QString& chinese) {
    return language == Language::English ? english : chinese;
}

inline QString CannotWriteText(Language language, const QString& file) {
    return ByLanguage(language, QStringLiteral("Cannot write %1"), QStringLiteral("无法写入 %1"))
        .arg(file);
}

// A settings file that is there but cannot be taken as one (a folder, a FIFO,
// a device, too large, no permission) is never written over: saying "cannot
// write" would send the user looking at the disk instead of at the file.
inline QString CannotReadSettingsText(Language language, const QString& file) {
    return ByLanguage(language,
                      QStringLiteral("Cannot read %1: it is not a regular file, is larger than "
                                     "4 MiB or may not be read. The mouse has the profile, but "
                                     "settings are not saved until the file is replaced."),
                      QStringLiteral("无法读取 %1：它不是普通文件、大于 4 MiB 或没有读取权限。"
                                     "鼠标已收到配置，但在替换该文件之前设置不会被保存。"))
        .arg(file);
}

// The status line after a profile changed by itself: a rule's application
// came to the front, or the hand choice came back when it left.
inline QString ProfileNoteText(Language language, int profile, bool byRule, const QString& app) {
    if (byRule) {
        return ByLanguage(language, QStringLiteral("Profile %1 for %2"),
                          QStringLiteral("%2 使用配置 %1"))
            .arg(profile)
            .arg(app);
    }
    return ByLanguage(language, QStringLiteral("Back to profile %1"), QStringLiteral("恢复配置 %1"))
        .arg(profile);
}

// The entry that opens the rules' editor, in the tray and window menus.
inline QString AppProfilesMenuText(Language language) {
    return ByLanguage(language, QStringLiteral("Application profiles…"),
                      QStringLiteral("应用程序配置…"));
}

}  // namespace pelorix
