// Saves a screenshot of KWin's first 1280x800 pixels as FILE (gjs
// kwin-screenshot.js FILE), through KWin's ScreenShot2 interface. KWin writes
// the raw pixels into the file descriptor handed over; ImageMagick's convert
// makes the PNG. KWin allows it to gjs by a desktop file that the test writes.
const { Gio, GLib } = imports.gi;

const file = ARGV[0];
const raw = `${file}.raw`;
const stream = Gio.File.new_for_path(raw).replace(null, false, Gio.FileCreateFlags.NONE, null);
const fds = Gio.UnixFDList.new_from_array([stream.get_fd()]);
const args = new GLib.Variant('(iiuua{sv}h)', [0, 0, 1280, 800, {}, 0]);
let reply;
try {
    [reply] = Gio.DBus.session.call_with_unix_fd_list_sync('org.kde.KWin',
        '/org/kde/KWin/ScreenShot2', 'org.kde.KWin.ScreenShot2', 'CaptureArea', args, null,
        Gio.DBusCallFlags.NONE, 10000, fds, null);
} catch (e) {
    printerr(e.message);
    imports.system.exit(1);
}
const info = reply.deepUnpack()[0];
const width = info.width.deepUnpack(), height = info.height.deepUnpack();
const stride = info.stride.deepUnpack();
// The pixels are written after the reply, from a thread of KWin's.
const size = stride * height;
for (let i = 0; i < 200; i++) {
    const written = Gio.File.new_for_path(raw).query_info('standard::size', 0, null).get_size();
    if (written >= size)
        break;
    GLib.usleep(50000);
}
stream.close(null);
const [ok, , err] = GLib.spawn_command_line_sync(
    `convert -size ${stride / 4}x${height} -depth 8 bgra:${raw} -crop ${width}x${height}+0+0 ${file}`);
GLib.unlink(raw);
if (!ok || !GLib.file_test(file, GLib.FileTest.EXISTS)) {
    printerr(`convert failed: ${new TextDecoder().decode(err)}`);
    imports.system.exit(1);
}
