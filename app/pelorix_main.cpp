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
    "A second start shows the running copy's window instead.\n";

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    pelorix::StartOptions options;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-h" || args[i] == "--help") {
            std::cout << kUsage;
            return 0;
        }
        if (args[i] == "--virtual-mouse" && i + 1 < args.size()) {
            options.virtualSocket = args[++i];
            continue;
        }
        rest.push_back(args[i]);
    }
    options.startHidden = pelorix::HiddenStartRequested(pelorix::JoinArguments(rest));

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelorix"));
    QApplication::setWindowIcon(pelorix::MakeAppIcon());
    QApplication::setQuitOnLastWindowClosed(false);
    options.programFolder =
        pelorix::ProgramFolderOf(QApplication::applicationFilePath().toStdString());

    pelorix::SingleInstance instance(pelorix::SingleInstance::DefaultName());
    if (!instance.Claim())
        return 0;

    pelorix::CPelorixDlg dlg(options);
    QObject::connect(&instance, &pelorix::SingleInstance::showRequested, &dlg,
                     &pelorix::CPelorixDlg::RestoreFromAnotherCopy);
    if (!dlg.OnInitDialog())
        return 0;
    dlg.show();
    return app.exec();
}
