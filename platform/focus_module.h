#pragma once
// The Linux focus sources (X11 through xcb, wlroots through wayland-client)
// live in a module of their own, pelorix-focus.so, opened with dlopen when a
// driver first follows application rules: a driver without rules maps
// neither client library. The programs and the module meet through this C
// interface alone, so neither depends on the other's C++ runtime
// (`pelorixctl` links its own statically, and so does the module).

#include <stddef.h>

extern "C" {

// Bumped whenever the table below changes.
#define PELORIX_FOCUS_MODULE_ABI 1
// The module's one exported symbol: a function returning its table.
#define PELORIX_FOCUS_MODULE_ENTRY "pelorix_focus_module"
#define PELORIX_FOCUS_MODULE_FILE "pelorix-focus.so"

enum PelorixFocusKind {
    PELORIX_FOCUS_X11 = 1,  // _NET_ACTIVE_WINDOW of $DISPLAY
    PELORIX_FOCUS_WLR = 2,  // the foreign-toplevel list of $WAYLAND_DISPLAY
};

// An application: appId and executable are never null (empty when unknown)
// and valid only during the call.
typedef void (*PelorixFocusApp)(void* context, const char* appId, const char* executable);

struct PelorixFocusModule {
    unsigned abi;  // PELORIX_FOCUS_MODULE_ABI
    // Connects; null when there is no such display or it offers no focus
    // (the reason, cut to problemSize, in problem).
    void* (*connect)(int kind, char* problem, size_t problemSize);
    // FocusSource::Start: report runs on the source's own thread.
    void (*start)(void* source, PelorixFocusApp report, void* context);
    // FocusSource::Stop: report is not called once it returns.
    void (*stop)(void* source);
    // FocusSource::RunningApplications: each runs within the call.
    void (*running)(void* source, PelorixFocusApp each, void* context);
    void (*destroy)(void* source);
};

typedef const PelorixFocusModule* (*PelorixFocusModuleEntry)(void);

}  // extern "C"
