// What a driver lock's file is called and holds, and how its holder is
// named to the user: the same on every system.
#include <sstream>

#include "platform/driver_lock.h"

namespace pelorix {

std::string DriverLockFileName(const std::string& devicePath) {
    // The device path's characters that are not plain become '_'.
    std::string name;
    for (const char c : devicePath) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.';
        name += plain ? c : '_';
    }
    return name + ".lock";
}

std::string DriverLockHolderText(const std::string& who, long pid) {
    return who + " " + std::to_string(pid) + "\n";
}

std::optional<DriverLockHolder> ParseDriverLockHolder(std::string_view text) {
    std::istringstream in{std::string(text)};
    DriverLockHolder holder;
    if (!(in >> holder.who >> holder.pid))
        return std::nullopt;
    return holder;
}

std::string DescribeHolder(const std::optional<DriverLockHolder>& holder) {
    if (!holder || holder->who.empty())
        return "another Pelorix program";
    std::string text = holder->who == "window" ? "the Pelorix window"
                       : holder->who == "run"  ? "pelorixctl run"
                                               : "pelorixctl " + holder->who;
    return text + " (process " + std::to_string(holder->pid) + ")";
}

}  // namespace pelorix
