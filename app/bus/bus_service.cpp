/*
 * Serves the program's state and a few commands on the D-Bus session bus through sd-bus. A single
 * property table feeds the interface description, the property reads and the change signals, which
 * keeps the three in agreement. Reads are answered from a stored status, and Refresh replaces it
 * with the control's current one and announces the differences. Commands arrive through the event
 * loop, are checked against their ranges and then go to the control. Register has to succeed
 * before anything is reachable, and Unregister undoes it.
 */
#include "app/bus/bus_service.h"

#include <poll.h>

#include <systemd/sd-bus.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <variant>
#include <vector>

#include "config/settings_file.h"
#include "platform/session_bus.h"

namespace pelorix {

namespace {

// A property's value as the bus carries it; equal values are not signalled.
using Value =
    std::variant<std::int32_t, bool, std::string, std::vector<std::int32_t>, std::vector<bool>>;

template <typename T, std::size_t N>
std::vector<std::int32_t> Ints(const std::array<T, N>& values) {
    return {values.begin(), values.end()};
}

// The signature has to describe the type that the function returns, for example "ai" for a vector
// of 32-bit integers. Append writes by the value's type and never looks at the signature, so a
// mismatch would surface only when the property is read.
struct PropertyRule {
    const char* name;
    const char* signature;
    Value (*of)(const BusStatus&);
};

// Every property, read from the status the service last took.
const PropertyRule kProperties[] = {
    {"Profile", "i", [](const BusStatus& s) -> Value { return s.profile; }},
    {"ChosenProfile", "i", [](const BusStatus& s) -> Value { return s.chosenProfile; }},
    {"ChosenByRule", "b", [](const BusStatus& s) -> Value { return !s.ruleApplication.empty(); }},
    {"RuleApplication", "s", [](const BusStatus& s) -> Value { return s.ruleApplication; }},
    {"DpiLevel", "i", [](const BusStatus& s) -> Value { return s.dpiLevel; }},
    {"DpiSteps", "ai", [](const BusStatus& s) -> Value { return Ints(s.dpiSteps); }},
    {"DpiEnabled", "ab",
     [](const BusStatus& s) -> Value {
         return std::vector<bool>(s.dpiEnabled.begin(), s.dpiEnabled.end());
     }},
    {"Lighting", "i", [](const BusStatus& s) -> Value { return s.lighting; }},
    {"LightingOff", "b", [](const BusStatus& s) -> Value { return s.lightingOff; }},
    {"DriverState", "s", [](const BusStatus& s) -> Value { return s.driverState; }},
    {"Driver", "s", [](const BusStatus& s) -> Value { return s.driver; }},
    {"SettingsPath", "s", [](const BusStatus& s) -> Value { return s.settingsPath; }},
};

// Returns sd-bus's result, negative on failure. The visit picks the overload by the type the value
// holds, so a type added to Value needs its own overload here.
int Append(sd_bus_message* reply, const Value& value) {
    struct Appender {
        sd_bus_message* m;
        int operator()(std::int32_t v) const { return sd_bus_message_append(m, "i", v); }
        int operator()(bool v) const { return sd_bus_message_append(m, "b", static_cast<int>(v)); }
        int operator()(const std::string& v) const {
            return sd_bus_message_append(m, "s", v.c_str());
        }
        int operator()(const std::vector<std::int32_t>& v) const {
            // The size is in bytes, not elements: four DPI steps make 16.
            return sd_bus_message_append_array(m, 'i', v.data(), v.size() * sizeof(std::int32_t));
        }
        // A vector<bool> packs its elements and has no plain array to hand over, so they go in one
        // at a time. After a failure the remaining ones are skipped and the first error is
        // returned.
        int operator()(const std::vector<bool>& v) const {
            int r = sd_bus_message_open_container(m, 'a', "b");
            for (const bool b : v) {
                if (r >= 0)
                    r = sd_bus_message_append(m, "b", static_cast<int>(b));
            }
            return r < 0 ? r : sd_bus_message_close_container(m);
        }
    };
    return std::visit(Appender{reply}, value);
}

// sd-bus calls this for a read and also while it builds a change signal. The data pointer is the
// service given to sd_bus_add_object_vtable, unshifted because the table's property rows carry
// offset 0.
int GetProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
                void* data, sd_bus_error*) {
    const BusStatus& status = static_cast<const BusService*>(data)->status();
    for (const PropertyRule& rule : kProperties) {
        if (std::strcmp(rule.name, property) == 0)
            return Append(reply, rule.of(status));
    }
    return -ENOENT;
}

// Shared by all the methods in the table; HandleCall tells them apart by member name.
int OnCall(sd_bus_message* call, void* data, sd_bus_error*) {
    return static_cast<BusService*>(data)->HandleCall(call);
}

const sd_bus_vtable* VTable() {
    // Built once from the property table; sd-bus keeps a pointer to it.
    static const std::vector<sd_bus_vtable> table = [] {
        std::vector<sd_bus_vtable> t = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD_WITH_NAMES("ChooseProfile", "i", SD_BUS_PARAM(profile), "", "", OnCall,
                                     0),
            SD_BUS_METHOD_WITH_NAMES("SetDpiLevel", "i", SD_BUS_PARAM(level), "", "", OnCall, 0),
            SD_BUS_METHOD_WITH_NAMES("StepDpi", "i", SD_BUS_PARAM(direction), "", "", OnCall, 0),
            SD_BUS_METHOD_WITH_NAMES("ReportFocusedApplication", "ss",
                                     SD_BUS_PARAM(appId) SD_BUS_PARAM(executable), "", "", OnCall,
                                     0),
        };
        for (const PropertyRule& rule : kProperties) {
            // The flag promises that a change signal carries the new value, which Refresh has to
            // keep true.
            t.push_back(SD_BUS_PROPERTY(rule.name, rule.signature, GetProperty, 0,
                                        SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE));
        }
        // sd-bus is given no length and stops at this row, so it must stay last.
        t.push_back(SD_BUS_VTABLE_END);
        return t;
    }();
    return table.data();
}

// Sends the error as the reply to the call, so a caller returns the result at once and sends no
// second reply. The text goes through "%s" so that a percent sign in it is not read as a format.
int Refuse(sd_bus_message* call, const std::string& why) {
    return sd_bus_reply_method_errorf(call, SD_BUS_ERROR_INVALID_ARGS, "%s", why.c_str());
}

// sd-bus reports errors as negative errno values, hence the sign change before strerror.
std::string Problem(const char* what, int result) {
    return std::string(what) + " (" + std::strerror(-result) + ")";
}

}  // namespace

// The control is kept by reference and must outlive the service. Taking its status here gives the
// first Refresh something to compare with.
BusService::BusService(BusControl& control) : control_(control), status_(control.Status()) {}

BusService::~BusService() {
    Unregister();
}

bool BusService::Register(EventLoop& loop, std::string* problem) {
    // Works at whichever step Register stopped, since both sd-bus calls accept null. Leaving both
    // pointers null lets Register be tried again.
    auto fail = [&](const std::string& why) {
        if (problem != nullptr)
            *problem = why;
        sd_bus_slot_unref(object_);
        object_ = nullptr;
        bus_ = sd_bus_flush_close_unref(bus_);
        return false;
    };
    if (bus_ != nullptr)
        return true;
    // Nothing is launched for a bus that is not there.
    const std::string address = SessionBusAddress();
    if (address.empty())
        return fail("no session bus");
    int r = sd_bus_new(&bus_);
    if (r >= 0)
        r = sd_bus_set_address(bus_, address.c_str());
    // Makes sd-bus introduce itself to the bus daemon; it must be set before the start.
    if (r >= 0)
        r = sd_bus_set_bus_client(bus_, 1);
    if (r >= 0)
        r = sd_bus_start(bus_);
    if (r < 0)
        return fail(Problem("cannot reach the session bus", r));
    // The object is exported before the name is requested, so whoever finds the name finds the
    // object too.
    r = sd_bus_add_object_vtable(bus_, &object_, kBusObjectPath, kBusInterface, VTable(), this);
    if (r < 0)
        return fail(Problem("cannot export the object", r));
    // Not queued: a second driver must hear at once that the name is taken.
    r = sd_bus_request_name(bus_, kBusServiceName, 0);
    if (r == -EEXIST)
        return fail(std::string("the name ") + kBusServiceName + " is taken");
    if (r < 0)
        return fail(Problem("cannot take the name", r));
    // From here on the loop's turns dispatch incoming calls.
    r = sd_bus_attach_event(bus_, loop.native(), 0);
    if (r < 0)
        return fail(Problem("cannot serve the bus", r));
    return true;
}

// Does nothing without a connection, so the destructor may follow an explicit call.
void BusService::Unregister() {
    if (bus_ == nullptr)
        return;
    sd_bus_release_name(bus_, kBusServiceName);
    object_ = sd_bus_slot_unref(object_);
    // What is queued for the bus goes out before the program ends.
    sd_bus_flush(bus_);
    // The loop must let go of the connection before it is closed.
    sd_bus_detach_event(bus_);
    bus_ = sd_bus_flush_close_unref(bus_);
}

void BusService::Refresh() {
    const BusStatus now = control_.Status();
    if (now == status_)
        return;
    std::vector<const char*> changed;
    for (const PropertyRule& rule : kProperties) {
        // If the rule's application changes from one to another, RuleApplication is listed but
        // ChosenByRule is not, as it stays true.
        if (rule.of(now) != rule.of(status_))
            changed.push_back(rule.name);
    }
    // Must come before the signal: sd-bus fetches the values to send through GetProperty, which
    // reads this status. It is stored without a connection too, so a later Register serves current
    // values.
    status_ = now;
    if (changed.empty() || bus_ == nullptr)
        return;
    // The list ends with a null pointer, as sd-bus expects.
    changed.push_back(nullptr);
    sd_bus_emit_properties_changed_strv(bus_, kBusObjectPath, kBusInterface,
                                        const_cast<char**>(changed.data()));
    // Called outside the loop's turn, a signal the socket did not take at
    // once would wait for the next message: it goes now.
    if ((sd_bus_get_events(bus_) & POLLOUT) != 0)
        sd_bus_flush(bus_);
}

// A negative return makes sd-bus answer the caller with an error; otherwise each path sends
// exactly one reply.
int BusService::HandleCall(sd_bus_message* call) {
    const std::string_view m = sd_bus_message_get_member(call);
    if (m == "ReportFocusedApplication") {
        // sd-bus checked the types against the interface and the strings' UTF-8.
        const char* appId = nullptr;
        const char* executable = nullptr;
        // Both pointers refer to memory of the message and are valid only as long as it is.
        const int r = sd_bus_message_read(call, "ss", &appId, &executable);
        if (r < 0)
            return r;
        for (const auto& [text, name] : {std::pair{appId, "appId"}, {executable, "executable"}}) {
            // Counts bytes, not characters; a string of exactly the limit passes.
            if (std::strlen(text) > kMaxBusStringBytes) {
                return Refuse(call, std::string(name) + " is longer than " +
                                        std::to_string(kMaxBusStringBytes) + " bytes");
            }
        }
        // Without a hook the report is dropped, and the caller still gets its empty reply.
        if (focusedAppHook)
            focusedAppHook(FocusedApp{appId, executable});
        return sd_bus_reply_method_return(call, "");
    }
    std::int32_t argument = 0;
    // The remaining methods all take a single 32-bit integer.
    const int r = sd_bus_message_read(call, "i", &argument);
    if (r < 0)
        return r;
    const std::string value = std::to_string(argument);
    if (m == "ChooseProfile") {
        if (argument < 1 || argument > kProfileCount) {
            return Refuse(call, "profile " + value + " does not exist; profiles are 1 to " +
                                    std::to_string(kProfileCount));
        }
        // A choice by hand: the control ends a rule's hold on the profile in use.
        control_.ChooseProfile(argument);
    } else if (m == "SetDpiLevel") {
        // Has to precede the lookup below, where -1 cast to size_t would index far outside the
        // array.
        if (argument < 0 || argument >= kDpiLevels) {
            return Refuse(call, "DPI level " + value + " does not exist; levels are 0 to " +
                                    std::to_string(kDpiLevels - 1));
        }
        // Asks the control afresh, because the stored status is only as recent as the last
        // Refresh.
        if (!control_.Status().dpiEnabled[static_cast<std::size_t>(argument)])
            return Refuse(call, "DPI level " + value + " is switched off in the profile in use");
        control_.SetDpiLevel(argument);
    } else if (m == "StepDpi") {
        if (argument != -1 && argument != 1)
            return Refuse(call, "direction " + value + ": use -1 (down) or 1 (up)");
        control_.StepDpi(argument);
    }
    // Runs before the reply, so the change signal is queued ahead of the answer the caller waits
    // for.
    Refresh();
    return sd_bus_reply_method_return(call, "");
}

}  // namespace pelorix
