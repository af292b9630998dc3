// Windows has no D-Bus: the driver host's service never registers there, and
// the front end says so. Scripts reach a running driver on Windows in a later
// step (a named pipe); until then pelorixctl works on the mouse itself.
#include "app/bus/bus_service.h"

namespace pelorix {

BusService::BusService(BusControl& control) : control_(control) {}

BusService::~BusService() = default;

bool BusService::Register(std::string* problem) {
    if (problem != nullptr)
        *problem = "there is no D-Bus on Windows";
    return false;
}

void BusService::Unregister() {}

void BusService::Refresh() {
    status_ = control_.Status();
}

}  // namespace pelorix
