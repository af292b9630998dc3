// The focus module's one entry: its C table over the X11 and wlroots sources
// (platform/focus_module.h). Everything else in the module is hidden.

#include "platform/focus_module.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "platform/focus_source_connect.h"

namespace pelorix {

namespace {

// The handle must be the FocusSource pointer that Connect released, since a cast from void*
// adjusts no address.
FocusSource* Source(void* source) {
    return static_cast<FocusSource*>(source);
}

void* Connect(int kind, char* problem, size_t problemSize) {
    std::string why;
    std::unique_ptr<FocusSource> source;
    if (kind == PELORIX_FOCUS_X11)
        source = ConnectX11FocusSource(&why);
    else if (kind == PELORIX_FOCUS_WLR)
        source = ConnectWlrFocusSource(&why);
    else
        why = "no such focus source";
    // One byte is kept for the terminator: with problemSize 8, "no such focus source" arrives as
    // "no such".
    if (!source && problem != nullptr && problemSize > 0) {
        const std::size_t n = std::min(why.size(), problemSize - 1);
        std::memcpy(problem, why.data(), n);
        problem[n] = '\0';
    }
    // The caller owns the source from here and gives it back through Destroy.
    return source.release();
}

void Start(void* source, PelorixFocusApp report, void* context) {
    // Only the context pointer is copied, so what it points to must last until Stop has returned.
    Source(source)->Start([report, context](const FocusedApp& app) {
        report(context, app.appId.c_str(), app.executable.c_str());
    });
}

void Stop(void* source) {
    Source(source)->Stop();
}

void Running(void* source, PelorixFocusApp each, void* context) {
    // The strings belong to the list, which goes when the loop ends; the callback must copy what
    // it keeps.
    for (const FocusedApp& app : Source(source)->RunningApplications())
        each(context, app.appId.c_str(), app.executable.c_str());
}

void Destroy(void* source) {
    delete Source(source);
}

constexpr PelorixFocusModule kTable = {
    .abi = PELORIX_FOCUS_MODULE_ABI,
    .connect = Connect,
    .start = Start,
    .stop = Stop,
    .running = Running,
    .destroy = Destroy,
};

}  // namespace

}  // namespace pelorix

// C linkage keeps the name unmangled, so that it can be looked up as PELORIX_FOCUS_MODULE_ENTRY.
extern "C" __attribute__((visibility("default"))) const PelorixFocusModule* pelorix_focus_module() {
    return &pelorix::kTable;
}
