#pragma once
// pelorixctl, the scripting tool: reads settings and macro files and prints
// what the program would see. It never changes a file it is given.
// Exit codes: 0 success, 1 failure, 2 usage error.

#include <iosfwd>
#include <string>
#include <vector>

namespace pelorix {

inline constexpr int kCtlOk = 0;
inline constexpr int kCtlFailure = 1;
inline constexpr int kCtlUsage = 2;

// args are the words after the program name.
int RunCtl(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace pelorix
