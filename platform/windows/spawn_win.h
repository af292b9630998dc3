#pragma once
// Starting programs on Windows without a shell: the arguments are quoted into
// one command line the way the C runtime splits it again.

#include <string>
#include <string_view>
#include <vector>

namespace pelorix::win {

// One argument as CommandLineToArgvW and the C runtime read it back.
std::wstring QuoteArgument(std::wstring_view argument);
std::wstring CommandLineOf(const std::vector<std::string>& argv);

// Starts argv[0] (found as CreateProcessW finds programs) with argv[1..],
// without waiting; newConsole gives it a console window of its own. False
// with *error on failure.
bool SpawnDetached(const std::vector<std::string>& argv, bool newConsole, std::string* error);

}  // namespace pelorix::win
