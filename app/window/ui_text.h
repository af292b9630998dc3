#pragma once
// Texts of the window that have one form per interface language.

#include <QString>

#include "config/language.h"
#include "ui/factory_reset_flow.h"
#include "ui/page_texts.h"

namespace pelorix {

inline QString ByLanguage(Language language, const QString& english, const QString& chinese) {
    return language == Language::English ? english : chinese;
}

inline QString CannotWriteText(Language language, const QString& file) {
    return QString::fromStdString(pelorix::CannotWriteText(language, file.toStdString()));
}

// A settings file that is there but cannot be taken as one (a folder, a FIFO,
// a device, too large, not text, no permission) is never written over: saying
// "cannot write" would send the user looking at the disk instead of at the file.
inline QString CannotReadSettingsText(Language language, const QString& file) {
    return ByLanguage(language,
                      QStringLiteral("Cannot read %1: it is not a regular file or not text, is "
                                     "larger than 4 MiB, or may not be read. Settings are not "
                                     "saved until the file is replaced."),
                      QStringLiteral("无法读取 %1：它不是普通文件或不是文本、大于 4 MiB，"
                                     "或没有读取权限。在替换该文件之前设置不会被保存。"))
        .arg(file);
}

// Another program drives the mouse (holder names it, with its process): one
// driver per mouse, so the window does not start beside it.
inline QString AlreadyDrivenText(Language language, const QString& holder) {
    return ByLanguage(language,
                      QStringLiteral("The mouse is driven by %1. Stop it first, then start "
                                     "Pelorix again."),
                      QStringLiteral("鼠标正由 %1 驱动。请先将其停止，再重新启动 Pelorix。"))
        .arg(holder);
}

inline QString FactoryProfileInPlaceText(Language language, int profile) {
    return ByLanguage(language, QStringLiteral("Pelorix uses the factory profile %1 in its place."),
                      QStringLiteral("Pelorix 以出厂配置 %1 代替。"))
        .arg(profile);
}

// At start, when the settings file is there but holds no section for the
// current profile: the factory profile takes its place instead of zeros.
inline QString MissingProfileText(Language language, const QString& file, int profile) {
    return ByLanguage(language,
                      QStringLiteral("%1 holds no profile %2: the file is empty, or it is not a "
                                     "Pelorix settings file."),
                      QStringLiteral("%1 中没有配置 %2：文件为空，或不是 Pelorix 设置文件。"))
               .arg(file)
               .arg(profile) +
           QStringLiteral("\n\n") + FactoryProfileInPlaceText(language, profile);
}

inline QString NotAnExportedProfileText(Language language, const QString& file) {
    return QString::fromStdString(pelorix::NotAnExportedProfileText(language, file.toStdString()));
}

inline QString NotAMacroFileText(Language language, const QString& file) {
    return QString::fromStdString(pelorix::NotAMacroFileText(language, file.toStdString()));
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

// The factory reset's texts (ui/factory_reset_flow.h).
inline QString UndoFactoryResetMenuText(Language language) {
    return QString::fromStdString(UndoFactoryResetMenuEntry(language));
}
inline QString FactoryResetNoteText(Language language) {
    return QString::fromStdString(FactoryResetNote(language));
}
inline QString FactoryResetUndoneNoteText(Language language) {
    return QString::fromStdString(FactoryResetUndoneNote(language));
}
inline QString CannotUndoResetReadText(Language language, const QString& file) {
    return QString::fromStdString(CannotUndoResetReadMessage(language, file.toStdString()));
}

// The start without the mouse: plug it in; if it is in, the access rule may be
// missing, which 'pelorixctl devices' shows; the virtual mouse lets one try
// Pelorix without the hardware. problem is what the search saw, or empty.
inline QString NoMouseText(Language language, const QString& mouse, const QString& problem) {
    QString text =
        ByLanguage(
            language,
            QStringLiteral("Please plug-in【%1】USB Mouse\n\n"
                           "Plugged in already? Then Pelorix may not be allowed to open "
                           "it: the access rule 70-pelorix.rules (installed by the "
                           "package, or copied to /etc/udev/rules.d) gives the mouse to "
                           "the user at the seat. 'pelorixctl devices' in a terminal "
                           "shows what Pelorix can see.\n\n"
                           "To try Pelorix without the mouse, start it with the virtual "
                           "mouse: 'make run' in the source folder does that."),
            QStringLiteral("请插入【%1】USB鼠标\n\n"
                           "已经插入？那么 Pelorix 可能无权打开它：访问规则 "
                           "70-pelorix.rules（由软件包安装，或复制到 "
                           "/etc/udev/rules.d）把鼠标交给当前座席的用户。"
                           "在终端中运行 'pelorixctl devices' 可查看 Pelorix 能看到什么。\n\n"
                           "没有鼠标也想试用 Pelorix，可配合虚拟鼠标启动它："
                           "在源代码文件夹中运行 'make run' 即可。"))
            .arg(mouse);
    return problem.isEmpty() ? text : text + QStringLiteral("\n\n") + problem;
}

// The program's data (layouts, pictures) is not where the program looks for
// it, as when the program file alone was copied elsewhere. path is the first
// file missing.
inline QString MissingDataText(Language language, const QString& path) {
    return ByLanguage(language,
                      QStringLiteral("Pelorix cannot find its data: %1 is missing.\n\n"
                                     "Pelorix reads its pictures and layouts from the folder it "
                                     "was built in, or when installed from share/pelorix beside "
                                     "its bin folder. Start it from there, or install the "
                                     "package, rather than copying the program file alone."),
                      QStringLiteral("Pelorix 找不到它的数据：缺少 %1。\n\n"
                                     "Pelorix 从构建它的文件夹读取图片和布局，安装后则从 bin "
                                     "文件夹旁的 share/pelorix 读取。请从那里启动它，或安装"
                                     "软件包，而不要只复制程序文件。"))
        .arg(path);
}

}  // namespace pelorix
