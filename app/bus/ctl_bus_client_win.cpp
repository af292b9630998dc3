// Windows has no D-Bus to find a running driver on (see bus_service_win.cpp):
// pelorixctl's commands go to the mouse itself.
#include "app/bus/ctl_bus_client.h"

namespace pelorix {

std::unique_ptr<DriverServiceClient> DriverServiceClient::Find() {
    return nullptr;
}

DriverServiceClient::~DriverServiceClient() = default;

bool DriverServiceClient::GetStatus(ServiceStatus&, std::string& error) {
    error = "there is no D-Bus on Windows";
    return false;
}

bool DriverServiceClient::Call(const char*, int, std::string& error) {
    error = "there is no D-Bus on Windows";
    return false;
}

}  // namespace pelorix
