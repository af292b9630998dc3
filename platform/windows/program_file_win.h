#pragma once
// The path of the running program file, in UTF-8 with '/' between folders (the
// core appends its fixed names with '/', which Windows takes as well).

#include <string>

namespace pelorix::win {

std::string ProgramFilePath();

}  // namespace pelorix::win
