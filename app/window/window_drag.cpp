#include "app/window/window_drag.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstring>

namespace pelorix {
namespace {

constexpr std::uint32_t kMoveResizeCancel = 11;  // _NET_WM_MOVERESIZE_CANCEL

// Tells the window manager to end a move of window it started or is about
// to start, as the EWMH has a client do when the button was released first.
void CancelX11Move(QWidget* window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr)
        return;
    xcb_connection_t* c = x11->connection();
    static const char kAtomName[] = "_NET_WM_MOVERESIZE";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(kAtomName)), kAtomName),
        nullptr);
    if (atom == nullptr)
        return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window->winId());
    event.type = atom->atom;
    event.data.data32[2] = kMoveResizeCancel;
    free(atom);
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

}  // namespace

void WindowDrag::Pressed(QPoint global) {
    armed_ = true;
    asked_ = false;
    from_ = global;
}

void WindowDrag::Moved(QPoint global, bool leftHeld) {
    if (!armed_)
        return;
    if (!leftHeld) {
        // The release went elsewhere (a popup, the window manager).
        armed_ = false;
        return;
    }
    if ((global - from_).manhattanLength() < dragDistance_)
        return;
    armed_ = false;
    asked_ = hooks_.startMove && hooks_.startMove();
}

void WindowDrag::Released() {
    armed_ = false;
    if (asked_ && hooks_.cancelMove)
        hooks_.cancelMove();
    asked_ = false;
}

WindowDrag::Hooks SystemMoveHooks(QWidget* window) {
    WindowDrag::Hooks hooks;
    hooks.startMove = [window] {
        QWindow* handle = window->windowHandle();
        return handle != nullptr && handle->startSystemMove();
    };
    // Elsewhere (Wayland) the compositor ends the move with the button.
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        hooks.cancelMove = [window] { CancelX11Move(window); };
    return hooks;
}

}  // namespace pelorix
