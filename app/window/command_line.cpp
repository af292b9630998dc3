/*
 * Turns the argument list into a WindowCommandLine without printing or exiting; the caller acts on
 * the result. Usage errors return early with a problem text, so the flags are filled in only for a
 * valid line.
 */
#include "app/window/command_line.h"

#include <QCommandLineParser>

namespace pelorix {

WindowCommandLine ParseWindowCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    // Without this, "-HIDE" would be read as the four short options H, I, D and E.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption hide(QStringLiteral("HIDE"));
    const QCommandLineOption virtualMouse(QStringLiteral("virtual-mouse"), QString(),
                                          QStringLiteral("SOCKET"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    const QCommandLineOption verbose(QStringLiteral("verbose"));
    parser.addOptions({hide, virtualMouse, help, version, verbose});

    WindowCommandLine result;
    if (!parser.parse(arguments)) {
        result.action = WindowCommandLine::Action::UsageError;
        result.problem = parser.errorText().toStdString();
        return result;
    }
    const QStringList words = parser.positionalArguments();
    // Only a single bare HIDE passes; "HIDE HIDE" is an error that names the first word.
    if (!words.isEmpty() && words != QStringList{QStringLiteral("HIDE")}) {
        result.action = WindowCommandLine::Action::UsageError;
        result.problem = "unexpected argument '" + words[0].toStdString() + "'";
        return result;
    }
    // Help wins when both help and version are given.
    if (parser.isSet(help))
        result.action = WindowCommandLine::Action::Help;
    else if (parser.isSet(version))
        result.action = WindowCommandLine::Action::Version;
    // words can only be empty or the one HIDE here.
    result.startHidden = parser.isSet(hide) || !words.isEmpty();
    result.verbose = parser.isSet(verbose);
    if (parser.isSet(virtualMouse))
        result.virtualSocket = parser.value(virtualMouse).toStdString();
    return result;
}

}  // namespace pelorix
