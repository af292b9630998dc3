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

// The status line after a profile changed by itself: a rule's application
// came to the front, or the hand choice came back when it left. A long
// application name is cut, so that the note and a request for the confirming
// click fit the line together.
inline QString ProfileNoteText(Language language, int profile, bool byRule, const QString& app) {
    if (byRule) {
        constexpr int kLongestName = 20;
        const QString name =
            app.size() > kLongestName ? app.left(kLongestName - 1) + QChar(0x2026) : app;
        return ByLanguage(language, QStringLiteral("Profile %1 for %2"),
                          QStringLiteral("%2 使用配置 %1"))
            .arg(profile)
            .arg(name);
    }
    return ByLanguage(language, QStringLiteral("Back to profile %1"), QStringLiteral("恢复配置 %1"))
        .arg(profile);
}

// What a screen reader calls a button's slot field: its number and the
// function the field shows ("Button 1: Left click").
inline QString SlotFieldName(int button, const QString& function, Language language) {
    if (function.isEmpty())
        return ByLanguage(language, QStringLiteral("Button %1"), QStringLiteral("按键 %1"))
            .arg(button);
    return ByLanguage(language, QStringLiteral("Button %1: %2"), QStringLiteral("按键 %1：%2"))
        .arg(button)
        .arg(function);
}

// The name of a button's function menu.
inline QString FunctionMenuName(int button, Language language) {
    return ByLanguage(language, QStringLiteral("Functions of button %1"),
                      QStringLiteral("按键 %1 的功能"))
        .arg(button);
}

// The entry that opens the rules' editor, in the tray and window menus.
inline QString AppProfilesMenuText(Language language) {
    return ByLanguage(language, QStringLiteral("Application profiles…"),
                      QStringLiteral("应用程序配置…"));
}

}  // namespace pelorix
