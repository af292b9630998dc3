// Saves a screenshot of GNOME Shell as FILE (gjs gnome-screenshot.js FILE).
// The shell gives screenshots only to a few well-known bus names; a test
// session owns the screenshot tool's name for the call.
const { Gio, GLib } = imports.gi;

const file = ARGV[0];
const loop = new GLib.MainLoop(null, false);
let status = 1;
Gio.bus_own_name(Gio.BusType.SESSION, 'org.gnome.Screenshot', Gio.BusNameOwnerFlags.NONE, null,
    () => {
        Gio.DBus.session.call('org.gnome.Shell.Screenshot', '/org/gnome/Shell/Screenshot',
            'org.gnome.Shell.Screenshot', 'Screenshot', new GLib.Variant('(bbs)', [false, false, file]),
            null, Gio.DBusCallFlags.NONE, 10000, null, (connection, result) => {
                try {
                    const [done] = connection.call_finish(result).deepUnpack();
                    status = done ? 0 : 1;
                } catch (e) {
                    printerr(e.message);
                }
                loop.quit();
            });
    },
    () => {
        printerr('the name org.gnome.Screenshot is taken');
        loop.quit();
    });
loop.run();
imports.system.exit(status);
