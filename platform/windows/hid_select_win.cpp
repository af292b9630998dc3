// On Windows: the virtual mouse when an address is given (it listens on TCP
// there), the HID stack otherwise.
#include <cstdlib>

#include "platform/hid_select.h"
#include "platform/hid_socket.h"
#include "platform/windows/hid_setupapi_win.h"

namespace pelorix {

std::unique_ptr<HidBackend> MakeHidBackend(const std::string& virtualSocket) {
    std::string address = virtualSocket;
    if (address.empty()) {
        if (const char* env = std::getenv(kVirtualMouseEnv))
            address = env;
    }
    if (!address.empty())
        return MakeSocketHidBackend(address);
    return MakeSetupApiHidBackend();
}

}  // namespace pelorix
