#pragma once
// The name of a skin picture drawn at twice the size: "name@2x.ext", the name
// Qt itself looks for and reads a device pixel ratio of 2 from.

#include <string>
#include <string_view>

namespace pelorix {

inline std::string HiDpiPictureName(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    const std::size_t slash = name.rfind('/');
    const std::size_t cut =
        dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)
            ? name.size()
            : dot;
    std::string result(name.substr(0, cut));
    result += "@2x";
    result += name.substr(cut);
    return result;
}

}  // namespace pelorix
