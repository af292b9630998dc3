#include "app/bus/ctl_bus_client.h"

#include <systemd/sd-bus.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "app/bus/bus_names.h"
#include "platform/session_bus.h"

namespace pelorix {

namespace {
// A profile upload takes milliseconds; a window that does not answer in this
// time is stuck, and the command should say so rather than wait.
constexpr std::uint64_t kCallTimeoutUsec = 10'000'000;

std::string Message(const sd_bus_error& error, int result) {
    if (error.message != nullptr)
        return error.message;
    return result < 0 ? std::strerror(-result) : "no answer";
}

// Reads one entry's variant of the GetAll reply into status; skips what it does not know.
int ReadProperty(sd_bus_message* m, std::string_view name, ServiceStatus& status) {
    auto integer = [&](int& out) {
        std::int32_t v = 0;
        const int r = sd_bus_message_read(m, "v", "i", &v);
        if (r >= 0)
            out = v;
        return r;
    };
    auto boolean = [&](bool& out) {
        int v = 0;
        const int r = sd_bus_message_read(m, "v", "b", &v);
        if (r >= 0)
            out = v != 0;
        return r;
    };
    auto text = [&](std::string& out) {
        const char* v = nullptr;
        const int r = sd_bus_message_read(m, "v", "s", &v);
        if (r >= 0)
            out = v;
        return r;
    };
    auto array = [&](char type, auto& out) {
        int r = sd_bus_message_enter_container(m, 'v', type == 'i' ? "ai" : "ab");
        if (r >= 0)
            r = sd_bus_message_enter_container(m, 'a', type == 'i' ? "i" : "b");
        for (std::size_t i = 0; r > 0; ++i) {
            int32_t v = 0;
            r = sd_bus_message_read_basic(m, type, &v);
            if (r > 0 && i < out.size())
                out[i] = static_cast<std::remove_reference_t<decltype(out[i])>>(v);
        }
        if (r >= 0)
            r = sd_bus_message_exit_container(m);
        if (r >= 0)
            r = sd_bus_message_exit_container(m);
        return r;
    };
    if (name == "Profile")
        return integer(status.profile);
    if (name == "ChosenProfile")
        return integer(status.chosenProfile);
    if (name == "ChosenByRule")
        return boolean(status.chosenByRule);
    if (name == "DpiLevel")
        return integer(status.dpiLevel);
    if (name == "Lighting")
        return integer(status.lighting);
    if (name == "LightingOff")
        return boolean(status.lightingOff);
    if (name == "DriverState")
        return text(status.driverState);
    if (name == "Driver")
        return text(status.driver);
    if (name == "RuleApplication")
        return text(status.ruleApplication);
    if (name == "SettingsPath")
        return text(status.settingsPath);
    if (name == "DpiSteps")
        return array('i', status.dpiSteps);
    if (name == "DpiEnabled")
        return array('b', status.dpiEnabled);
    return sd_bus_message_skip(m, "v");
}
}  // namespace

std::unique_ptr<DriverServiceClient> DriverServiceClient::Find() {
    const std::string address = SessionBusAddress();
    if (address.empty())
        return nullptr;
    sd_bus* bus = nullptr;
    int r = sd_bus_new(&bus);
    if (r < 0)
        return nullptr;
    std::unique_ptr<DriverServiceClient> client(new DriverServiceClient(bus));
    r = sd_bus_set_address(bus, address.c_str());
    if (r >= 0)
        r = sd_bus_set_bus_client(bus, 1);
    if (r >= 0)
        r = sd_bus_set_method_call_timeout(bus, kCallTimeoutUsec);
    if (r >= 0)
        r = sd_bus_start(bus);
    if (r < 0)
        return nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    r = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "NameHasOwner", &error, &reply, "s",
                           kBusServiceName);
    int owned = 0;
    if (r >= 0)
        r = sd_bus_message_read(reply, "b", &owned);
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return r >= 0 && owned != 0 ? std::move(client) : nullptr;
}

DriverServiceClient::~DriverServiceClient() {
    sd_bus_flush_close_unref(bus_);
}

int DriverServiceClient::CallService(const char* interface, const char* method,
                                     const std::function<int(sd_bus_message*)>& append,
                                     sd_bus_message** reply, std::string& error) {
    sd_bus_message* call = nullptr;
    int r = sd_bus_message_new_method_call(bus_, &call, kBusServiceName, kBusObjectPath, interface,
                                           method);
    // No bus activation: only a running driver answers.
    if (r >= 0)
        r = sd_bus_message_set_auto_start(call, 0);
    if (r >= 0)
        r = append(call);
    sd_bus_error failure = SD_BUS_ERROR_NULL;
    if (r >= 0)
        r = sd_bus_call(bus_, call, 0, &failure, reply);
    if (r < 0)
        error = Message(failure, r);
    sd_bus_error_free(&failure);
    sd_bus_message_unref(call);
    return r;
}

bool DriverServiceClient::GetStatus(ServiceStatus& status, std::string& error) {
    sd_bus_message* reply = nullptr;
    int r = CallService(
        "org.freedesktop.DBus.Properties", "GetAll",
        [](sd_bus_message* m) { return sd_bus_message_append(m, "s", kBusInterface); }, &reply,
        error);
    if (r < 0)
        return false;
    r = sd_bus_message_enter_container(reply, 'a', "{sv}");
    while (r > 0) {
        r = sd_bus_message_enter_container(reply, 'e', "sv");
        if (r <= 0)
            break;
        const char* name = nullptr;
        r = sd_bus_message_read(reply, "s", &name);
        if (r >= 0)
            r = ReadProperty(reply, name, status);
        if (r >= 0)
            r = sd_bus_message_exit_container(reply);
    }
    if (r >= 0)
        r = sd_bus_message_exit_container(reply);
    sd_bus_message_unref(reply);
    if (r < 0) {
        error = std::string("a malformed answer (") + std::strerror(-r) + ")";
        return false;
    }
    return true;
}

bool DriverServiceClient::Call(const char* method, int argument, std::string& error) {
    sd_bus_message* reply = nullptr;
    const int r = CallService(
        kBusInterface, method,
        [argument](sd_bus_message* m) {
            return sd_bus_message_append(m, "i", static_cast<std::int32_t>(argument));
        },
        &reply, error);
    sd_bus_message_unref(reply);
    return r >= 0;
}

}  // namespace pelorix
