// Pelorix: the configuration tool and driver companion of the ZENKO Z910K.

#include <unistd.h>

#include <QApplication>
#include <QIcon>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/app_icon.h"
#include "app/command_line.h"
#include "app/pelorix_dlg.h"
#include "app/single_instance.h"
#include "config/program_paths.h"
#include "platform/hid_select.h"
#include "platform/session_bus.h"

namespace {

constexpr const char* kUsage =
    "Usage: pelorix [-HIDE] [--virtual-mouse SOCKET]\n"
    "\n"
    "The configuration tool and driver of the ZENKO Z910K gaming mouse.\n"
    "\n"
    "  -HIDE                   start hidden in the notification area\n"
    "  --virtual-mouse SOCKET  use pelorix-virtual-mouse on SOCKET instead of the\n"
    "                          mouse (also taken from PELORIX_VIRTUAL_MOUSE)\n"
    "  -h, --help              show this help\n"
    "\n"
    "A second start shows the running copy's window instead.\n"
    "\n"
    "Files: a program folder holding a skins folder keeps config.ini and the\n"
    "macro files beside the program when it is writable. An installed program\n"
    "reads its data from share/pelorix and keeps config.ini and Macro_*.dat in\n"
    "$XDG_CONFIG_HOME/pelorix (default ~/.config/pelorix).\n"
    "\n"
    "Environment: PELORIX_VIRTUAL_MOUSE (as --virtual-mouse), PELORIX_ALLOW_ROOT=1\n"
    "(start even as root), QT_QPA_PLATFORM (such as offscreen).\n";

constexpr const char* kRootRefusal =
    "pelorix: refusing to run as root.\n"
    "Run Pelorix as the logged-in user instead. For access to the mouse and to\n"
    "/dev/uinput, install the udev rule (the package does this; from a build:\n"
    "  sudo cp resources/udev/70-pelorix.rules /etc/udev/rules.d/\n"
    "  sudo udevadm control --reload && sudo udevadm trigger\n"
    "then plug the mouse in again). Set PELORIX_ALLOW_ROOT=1 to start anyway.\n";

// The effective user id counts, so a start through sudo is refused as well; for other users the
// variable makes no difference. Only the exact text 1 lifts the refusal: 0, yes or an empty value
// leave it in force.
bool RootAllowed() {
    const char* allow = std::getenv("PELORIX_ALLOW_ROOT");
    return geteuid() != 0 || (allow != nullptr && std::string(allow) == "1");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    pelorix::StartOptions options;
    std::vector<std::string> rest;
    // Help is answered inside the loop, ahead of the root check and of QApplication, so it works
    // as root and without a display.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-h" || args[i] == "--help") {
            std::cout << kUsage;
            return 0;
        }
        // The option and its value both stay out of rest: "--virtual-mouse /tmp/m -HIDE" leaves
        // only -HIDE there. A repeated option overwrites the earlier socket; as the very last
        // argument it has no value and goes to rest.
        if (args[i] == "--virtual-mouse" && i + 1 < args.size()) {
            options.virtualSocket = args[++i];
            continue;
        }
        rest.push_back(args[i]);
    }
    options.startHidden = pelorix::HiddenStartRequested(pelorix::JoinArguments(rest));
    // Root would own the user's files and the desktop session it does not belong to.
    if (!RootAllowed()) {
        std::cerr << kRootRefusal;
        return 1;
    }

    // Qt's tray and theme ask for the session bus; without one there is nothing
    // to find, and no bus should be launched to find it.
    pelorix::PreventSessionBusAutolaunch();
    // Qt gets the untouched argv, since args is a copy. The application object has to exist before
    // applicationFilePath and the dialog below.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelorix"));
    QApplication::setWindowIcon(pelorix::MakeAppIcon());
    // Closing the last window would otherwise end app.exec(), while the program can live on in the
    // notification area.
    QApplication::setQuitOnLastWindowClosed(false);
    options.programFolder =
        pelorix::ProgramFolderOf(QApplication::applicationFilePath().toStdString());
    const pelorix::FileLocations files =
        pelorix::ChooseFileLocations(pelorix::GatherLocationFacts(options.programFolder));
    options.userFolder = files.userFolder;
    options.dataFolder = files.dataFolder;
    // A failure is only reported; the start goes on with the same folders.
    if (!pelorix::PrepareUserFolder(files))
        std::cerr << "pelorix: cannot create the user files in " << files.userFolder << "\n";

    // Claimed before the dialog is built, so a second copy leaves with status 0 and no window.
    // Being declared ahead of dlg, instance is destroyed after it.
    pelorix::SingleInstance instance(pelorix::SingleInstance::DefaultName());
    if (!instance.Claim())
        return 0;

    pelorix::CPelorixDlg dlg(options);
    // Connected before OnInitDialog, so a request from another copy during the initialisation
    // already has its receiver.
    QObject::connect(&instance, &pelorix::SingleInstance::showRequested, &dlg,
                     &pelorix::CPelorixDlg::RestoreFromAnotherCopy);
    if (!dlg.OnInitDialog())
        return 0;
    dlg.show();
    return app.exec();
}
