#pragma once
// The hidden start: the arguments (joined by spaces, without the program
// name) ask for it when the (up to) four characters after their last '-' are
// "HIDE", or, without any '-', when their first four characters are. So
// "-HIDE" and "HIDE" start hidden, "-hide" and "-HIDDEN" do not.

#include <string>
#include <string_view>
#include <vector>

namespace pelorix {

inline bool HiddenStartRequested(std::string_view arguments) {
    const auto dash = arguments.rfind('-');
    const std::string_view rest =
        dash == std::string_view::npos ? arguments : arguments.substr(dash + 1);
    return rest.substr(0, 4) == "HIDE";
}

inline std::string JoinArguments(const std::vector<std::string>& args) {
    std::string line;
    for (const auto& a : args) {
        if (!line.empty())
            line += ' ';
        line += a;
    }
    return line;
}

}  // namespace pelorix
