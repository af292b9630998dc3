#pragma once
// What the files of the window's class share (pelorix_dlg*.cpp).

#include <QString>
#include <iostream>
#include <string>

namespace pelorix::dlg {

inline constexpr const char* kMissingFileText = "找不到配置文件";

inline QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

inline void Log(const std::string& message) {
    std::cerr << "pelorix: " << message << std::endl;
}

}  // namespace pelorix::dlg
