// Reports the window in front to Pelorix over D-Bus. Its rules match the
// window class (the Wayland app id); KWin does not give a script the
// executable, so that part stays empty. Nothing happens while Pelorix is not
// running: the call simply finds no service.

function report(window) {
    var appId = "";
    if (window) {
        // KWin 5 hands the class over as bytes, KWin 6 as text.
        appId = String(window.resourceClass || window.desktopFileName || "");
    }
    callDBus("io.github.pelorix.Pelorix", "/io/github/pelorix/Pelorix",
             "io.github.pelorix.Pelorix1", "ReportFocusedApplication", appId, "");
}

// KWin 6 names the signal windowActivated, KWin 5 clientActivated.
if (workspace.windowActivated) {
    workspace.windowActivated.connect(report);
    report(workspace.activeWindow);
} else {
    workspace.clientActivated.connect(report);
    report(workspace.activeClient);
}
