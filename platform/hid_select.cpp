/*
 * Settles the backend in a fixed order: a non-empty argument wins, then the environment variable,
 * and hidapi is used when both are absent or empty.
 */
#include "platform/hid_select.h"

#include <cstdlib>

#include "platform/hid_hidapi.h"
#include "platform/hid_socket.h"

namespace pelorix {

std::unique_ptr<HidBackend> MakeHidBackend(const std::string& virtualSocket) {
    std::string socket = virtualSocket;
    if (socket.empty()) {
        const char* env = std::getenv(kVirtualMouseEnv);
        if (env != nullptr)
            socket = env;
    }
    if (!socket.empty())
        return MakeSocketHidBackend(socket);
    return MakeHidapiBackend();
}

}  // namespace pelorix
