#pragma once
// The names of the program's D-Bus service, shared by the window that serves
// it and pelorixctl, which calls it. The 1 of the interface is its version:
// an incompatible change gets a new interface beside it.

namespace pelorix {

inline constexpr const char* kBusServiceName = "io.github.pelorix.Pelorix";
inline constexpr const char* kBusObjectPath = "/io/github/pelorix/Pelorix";
inline constexpr const char* kBusInterface = "io.github.pelorix.Pelorix1";

}  // namespace pelorix
