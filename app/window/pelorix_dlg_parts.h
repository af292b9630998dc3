#pragma once
// What the files of the window's class share (pelorix_dlg*.cpp).

#include <QString>
#include <iostream>
#include <string>

namespace pelorix::dlg {

inline QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

inline void Log(const std::string& message) {
    std::cerr << "pelorix: " << message << std::endl;
}

}  // namespace pelorix::dlg
