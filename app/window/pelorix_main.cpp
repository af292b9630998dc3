// Pelorix: the configuration tool and driver companion of the ZENKO Z910K.

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "app/window/app_icon.h"
#include "app/window/command_line.h"
#include "app/window/end_signals.h"
#include "app/window/file_dialogs.h"
#include "app/window/pelorix_dlg.h"
#include "app/window/report_log.h"
#include "app/window/single_instance.h"
#include "config/program_paths.h"
#include "config/root_policy.h"
#include "config/version.h"
#include "device/mouse_identity.h"
#include "platform/hid_select.h"
#include "platform/session_bus.h"
#include "skin/skin_layout.h"

namespace {

// The help text is these two around the mouse's name.
constexpr const char* kUsageHead =
    "Usage: pelorix [-HIDE] [--virtual-mouse SOCKET] [--verbose]\n"
    "\n"
    "The configuration tool and driver of the ";
constexpr const char* kUsageTail =
    " gaming mouse.\n"
    "\n"
    "  -HIDE                   start hidden in the notification area\n"
    "  --virtual-mouse SOCKET  use pelorix-virtual-mouse on SOCKET instead of the\n"
    "                          mouse (also taken from PELORIX_VIRTUAL_MOUSE)\n"
    "  --verbose               print every report to and from the mouse, and\n"
    "                          what Qt tried when no display opens\n"
    "  -h, --help              show this help\n"
    "  --version               show the version\n"
    "\n"
    "A second start shows the running copy's window instead.\n"
    "\n"
    "Files: a program folder holding a skins folder keeps config.ini and the\n"
    "macro files beside the program when it is writable. An installed program\n"
    "reads its data from share/pelorix and keeps config.ini and Macro_*.dat in\n"
    "$XDG_CONFIG_HOME/pelorix (default ~/.config/pelorix).\n"
    "\n"
    "Environment: PELORIX_VIRTUAL_MOUSE (as --virtual-mouse), PELORIX_ALLOW_ROOT=1\n"
    "(start even as root where the user's files would become root's),\n"
    "QT_QPA_PLATFORM (such as offscreen).\n"
    "\n"
    "Exit status: 0 after a normal close, 1 when it cannot start (no display,\n"
    "refused as root, its data missing), 2 for a usage error.\n";

// Qt ends the process with an abort when no platform plugin can start (no
// display), after warnings about each plugin it tried and a hint to reinstall
// the application. Only what to do is said, the rest with --verbose, and the
// end is a failure status instead of an abort.
QtMessageHandler previousHandler = nullptr;
bool verboseStart = false;
std::vector<std::pair<QtMsgType, QString>> heldMessages;
QMessageLogContext heldContext;

void StartUpMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtFatalMsg) {
        heldMessages.emplace_back(type, message);
        return;
    }
    if (verboseStart) {
        for (const auto& [heldType, text] : heldMessages)
            previousHandler(heldType, heldContext, text);
        std::fprintf(stderr, "pelorix: Qt: %s\n", message.simplified().toLocal8Bit().constData());
    }
    std::fprintf(stderr,
                 "pelorix: cannot open a display (DISPLAY or WAYLAND_DISPLAY is unset or cannot "
                 "be reached): start it from a desktop session, or try `xvfb-run make run`%s\n",
                 verboseStart ? "" : " (--verbose tells what Qt tried)");
    std::_Exit(1);
}

// The start went on: what Qt said on the way is said now, as it would have been.
void ReleaseHeldMessages() {
    for (const auto& [type, text] : heldMessages)
        previousHandler(type, heldContext, text);
    heldMessages.clear();
}

}  // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const pelorix::WindowCommandLine line = pelorix::ParseWindowCommandLine(arguments);
    switch (line.action) {
        case pelorix::WindowCommandLine::Action::UsageError:
            std::cerr << "pelorix: " << line.problem << "\nTry 'pelorix --help'.\n";
            return 2;
        case pelorix::WindowCommandLine::Action::Help:
            std::cout << kUsageHead << pelorix::kMouseName << kUsageTail;
            return 0;
        case pelorix::WindowCommandLine::Action::Version:
            std::cout << "pelorix " << pelorix::kPelorixVersion << "\n";
            return 0;
        case pelorix::WindowCommandLine::Action::Start:
            break;
    }
    pelorix::StartOptions options;
    options.startHidden = line.startHidden;
    options.virtualSocket = line.virtualSocket;
    pelorix::ReportLogRequested() = line.verbose;

    std::error_code ec;
    options.programFolder =
        pelorix::ProgramFolderOf(std::filesystem::read_symlink("/proc/self/exe", ec).string());
    const pelorix::FileLocations files =
        pelorix::ChooseFileLocations(pelorix::GatherLocationFacts(options.programFolder));
    options.userFolder = files.userFolder;
    options.dataFolder = files.dataFolder;
    // Root would leave the user's files owned by root.
    switch (pelorix::DecideRootStart(
        pelorix::GatherRootFacts(files.userFolder, options.programFolder))) {
        case pelorix::RootStart::Refuse:
            std::cerr << pelorix::RootRefusalText("pelorix", files.userFolder);
            return 1;
        case pelorix::RootStart::StartWithWarning:
            std::cerr << pelorix::RootWarningText("pelorix", files.userFolder);
            break;
        case pelorix::RootStart::Start:
            break;
    }

    // Qt's tray and theme ask for the session bus; without one there is nothing
    // to find, and no bus should be launched to find it.
    pelorix::PreventSessionBusAutolaunch();
    verboseStart = line.verbose;
    previousHandler = qInstallMessageHandler(StartUpMessageHandler);
    QApplication app(argc, argv);
    qInstallMessageHandler(previousHandler);
    ReleaseHeldMessages();
    QApplication::setApplicationName(QStringLiteral("Pelorix"));
    QApplication::setApplicationVersion(QString::fromLatin1(pelorix::kPelorixVersion));
    QApplication::setWindowIcon(pelorix::MakeAppIcon());
    QApplication::setQuitOnLastWindowClosed(false);
    // Taken from here on: a signal before the window is up waits for its loop.
    pelorix::EndSignals endSignals;
    if (!pelorix::PrepareUserFolder(files))
        std::cerr << "pelorix: cannot create the user files in " << files.userFolder << "\n";

    pelorix::SingleInstance instance(pelorix::SingleInstance::DefaultName());
    if (!instance.Claim())
        return 0;

    pelorix::CPelorixDlg dlg(options);
    QObject::connect(&instance, &pelorix::SingleInstance::showRequested, &dlg,
                     &pelorix::CPelorixDlg::RestoreFromAnotherCopy);
    QObject::connect(&endSignals, &pelorix::EndSignals::endRequested, &dlg,
                     &pelorix::CPelorixDlg::CloseMainWindow);
    // Qt's own texts (file dialogs, standard buttons) follow the interface language.
    QObject::connect(&dlg, &pelorix::CPelorixDlg::languageChanged, &dlg,
                     [](pelorix::Language language) { pelorix::UseQtTranslations(language); });
    // A close asked during the start (a signal while a box was open) has run
    // the close sequence already; the main loop must not start after it.
    if (!dlg.OnInitDialog() || dlg.closing()) {
        // A start that ended for want of the program's data is a failure.
        for (const pelorix::Language language :
             {pelorix::Language::English, pelorix::Language::Chinese}) {
            if (!std::filesystem::is_regular_file(pelorix::LayoutFilePath(
                    pelorix::SkinFolder(files.dataFolder.empty() ? options.programFolder
                                                                 : files.dataFolder),
                    language, pelorix::LayoutFile::Main)))
                return 1;
        }
        return 0;
    }
    pelorix::UseQtTranslations(dlg.driverState().language.load());
    dlg.show();
    return app.exec();
}
