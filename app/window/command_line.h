#pragma once
// The window's command line. The hidden start is asked for by "-HIDE" (one
// word with one dash, as it always was; "--HIDE" and a bare "HIDE" too);
// unknown options and other words are usage errors.

#include <QStringList>
#include <string>

namespace pelorix {

struct WindowCommandLine {
    enum class Action { Start, Help, Version, UsageError };
    Action action = Action::Start;
    bool startHidden = false;
    bool verbose = false;       // --verbose
    std::string virtualSocket;  // --virtual-mouse SOCKET, empty when not given
    std::string problem;        // for UsageError
};

// arguments begin with the program name, as argv does.
WindowCommandLine ParseWindowCommandLine(const QStringList& arguments);

}  // namespace pelorix
