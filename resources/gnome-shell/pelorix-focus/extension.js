// Reports the window in front to Pelorix over the session bus, the one way a
// program outside GNOME Shell can learn it on Wayland. Rules match the window
// class (the Wayland app id) or the executable's base name. Nothing is sent
// while Pelorix is not on the bus; when it appears it is told at once what is
// in front, so its rules apply from its start.

const { Gio, GLib } = imports.gi;

const BUS_NAME = 'io.github.pelorix.Pelorix';
const OBJECT_PATH = '/io/github/pelorix/Pelorix';
const INTERFACE = 'io.github.pelorix.Pelorix1';

// Base name of /proc/PID/exe, else the process's name (another user's
// process hides its executable); empty when the process is gone.
function executableOf(pid) {
    if (pid <= 0)
        return '';
    try {
        const target = GLib.file_read_link(`/proc/${pid}/exe`);
        // A program file replaced by an upgrade reads "name (deleted)".
        return GLib.path_get_basename(target).replace(/ \(deleted\)$/, '');
    } catch (e) {
        try {
            const [, comm] = GLib.file_get_contents(`/proc/${pid}/comm`);
            return new TextDecoder().decode(comm).trim();
        } catch (e2) {
            return '';
        }
    }
}

class FocusReporter {
    enable() {
        this._window = null;
        this._classChangedId = 0;
        this._focusChangedId = global.display.connect('notify::focus-window',
            () => this._follow(global.display.focus_window));
        this._onBus = false;
        this._watchId = Gio.bus_watch_name(Gio.BusType.SESSION, BUS_NAME,
            Gio.BusNameWatcherFlags.NONE, () => {
                this._onBus = true;
                this._report();
            }, () => {
                this._onBus = false;
            });
        this._follow(global.display.focus_window);
    }

    disable() {
        this._follow(null);
        global.display.disconnect(this._focusChangedId);
        Gio.bus_unwatch_name(this._watchId);
    }

    _follow(window) {
        // A moment without any window in front (an empty workspace, the
        // overview) keeps the profile in use: nothing is reported.
        if (this._classChangedId)
            this._window.disconnect(this._classChangedId);
        this._classChangedId = 0;
        this._window = window;
        if (!window)
            return;
        // A Wayland client may name its app id only after it has been shown.
        this._classChangedId = window.connect('notify::wm-class', () => this._report());
        this._report();
    }

    _report() {
        const window = this._window;
        if (!window || !this._onBus)
            return;
        const appId = window.get_wm_class() || '';
        const args = new GLib.Variant('(ss)', [appId, executableOf(window.get_pid())]);
        // No auto-start: focus changes must not start Pelorix.
        Gio.DBus.session.call(BUS_NAME, OBJECT_PATH, INTERFACE, 'ReportFocusedApplication',
            args, null, Gio.DBusCallFlags.NO_AUTO_START, -1, null, (connection, result) => {
                try {
                    connection.call_finish(result);
                } catch (e) {
                    // Pelorix is not running, or has just ended.
                }
            });
    }
}

function init() {
    return new FocusReporter();
}
