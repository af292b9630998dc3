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

}  // namespace pelorix
