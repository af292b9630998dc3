#pragma once
// What the X server and the window manager say about a window, and real
// pointer and key input through XTest: the desktop tests' view from outside
// the toolkit. Kept apart so Xlib's macros never meet Qt's headers.

#include <memory>
#include <string>

namespace pelorix::test {

struct XBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class XSession {
  public:
    XSession();  // the display of $DISPLAY
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool open() const;
    // WM_STATE as the window manager set it: 0 withdrawn, 1 normal, 3 iconic, -1 none.
    int WmState(unsigned long window) const;
    // _NET_WM_STATE holds _NET_WM_STATE_HIDDEN.
    bool NetWmHidden(unsigned long window) const;
    // Mapped and all its ancestors mapped.
    bool Viewable(unsigned long window) const;
    // The window's rectangle in root coordinates.
    XBox Geometry(unsigned long window) const;
    XBox RootSize() const;
    // _NET_ACTIVE_WINDOW of the root.
    unsigned long ActiveWindow() const;

    // A small plain window of another "application": WM_CLASS instance and
    // class as given, no _NET_WM_PID. Mapped; destroyed with the session.
    unsigned long CreateAppWindow(const std::string& instance, const std::string& windowClass,
                                  int x, int y) const;
    // Asks the window manager to activate the window, as a pager does.
    void Activate(unsigned long window) const;

    void MoveTo(int x, int y) const;
    void Click(int button) const;
    void Press(int button, bool down) const;
    // A press and release of the key with this keysym name ("XF86AudioMute").
    bool Key(const std::string& keysymName) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pelorix::test
