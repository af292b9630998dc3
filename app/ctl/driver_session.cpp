// `pelorixctl run`, the same on Linux and Windows: the driver host on its
// own loop, which this thread sleeps in, with what it tells put into lines
// for the user. The system's ways of asking it to end are in driver_session_parts.h.
#include "app/ctl/driver_session.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <ostream>
#include <utility>

#include "app/ctl/driver_session_parts.h"
#include "app/driver/driver_host.h"
#include "config/program_paths.h"
#include "device/mouse_identity.h"
#include "macros/macro_file.h"
#include "platform/focus_source.h"

namespace pelorix {

namespace {

// Lines from several threads, kept whole.
class LineWriter {
  public:
    explicit LineWriter(std::ostream& out) : out_(out) {}
    void operator()(const std::string& line) {
        std::lock_guard<std::mutex> guard(mutex_);
        out_ << line << std::endl;
    }

  private:
    std::mutex mutex_;
    std::ostream& out_;
};

}  // namespace

int RunDriver(const DriverOptions& options, const CtlContext& context, std::ostream& out,
              std::ostream& errStream) {
    LineWriter say(out);
    LineWriter warn(errStream);
    const RunSay warnLine = [&warn](const std::string& line) { warn(line); };

    std::string problem;
    const std::unique_ptr<RunEndWatch> endWatch = RunEndWatch::Take(&problem);
    if (!endWatch) {
        warn("pelorixctl: " + problem);
        return kCtlFailure;
    }

    bool done = false;
    bool saveFailed = false;  // a profile the mouse got but the settings file did not
    bool confirmedSaid = false;
    std::unique_ptr<DriverHost> hostHolder;
    // What the driver's threads hand over runs on the host's loop, which this thread waits in.
    DriverHostEvents events;
    events.log = [&warn](const std::string& m) { warn("pelorixctl: " + m); };
    events.confirmed = [&] {
        if (hostHolder->state().handshake.driverReady.load() && !std::exchange(confirmedSaid, true))
            say("The mouse confirmed: its PC-side functions are working.");
    };
    const auto askForClick = [&] {
        confirmedSaid = false;
        say("Click button [" +
            std::to_string(hostHolder->state().handshake.startButtonSlot.load()) +
            "] on the mouse to start its PC-side functions.");
    };
    events.uploaded = [&](const UploadReport& report) {
        const std::string n = std::to_string(report.profile);
        if (!report.saved) {
            saveFailed = true;
            warn("pelorixctl: cannot write " + options.settingsPath + ": the mouse has profile " +
                 n + ", but the settings file is unchanged");
        } else if (report.cause == UploadCause::Start) {
            say("Uploaded profile " + n + " to " + hostHolder->devicePath() + ".");
        } else if (report.cause == UploadCause::Resume) {
            say("Uploaded profile " + n + " again after the suspend.");
        } else if (report.cause == UploadCause::Hand) {
            say("Uploaded profile " + n + ", chosen by a script.");
        } else if (report.cause == UploadCause::Rule) {
            return;  // said with its application, just after
        }
        if (report.needsClick)
            askForClick();
    };
    events.profileInUse = [&](const ProfileInUse& inUse) {
        const std::string n = std::to_string(inUse.profile);
        if (inUse.byRule)
            say("Uploaded profile " + n + " for " + inUse.ruleApp + ", which is in front.");
        else
            say("Uploaded profile " + n + " again: the application in front has no rule.");
        if (!hostHolder->state().handshake.driverReady.load())
            askForClick();
    };
    events.removed = [&] {
        say("The mouse was removed.");
        done = true;
    };
    hostHolder = std::make_unique<DriverHost>(kDriverRun, std::move(events));
    DriverHost& host = *hostHolder;

    if (options.settings)
        host.LoadSettings(options.settingsPath, *options.settings);
    else
        host.LoadSettings(options.settingsPath);
    const std::string macroFile =
        MacroFilePath(ProgramFolderOf(options.settingsPath), host.state().language);
    if (host.LoadMacros(macroFile) != FileStatus::Ok)
        warn("pelorixctl: note: no macro file at " + macroFile + "; no macros to play");

    const DriverHost::OpenResult opened =
        host.OpenMouse(context.makeBackend(options.virtualSocket), context.makePointerSettings);
    if (!opened.found.present) {
        warn("pelorixctl: " +
             (opened.found.problem.empty() ? NoMouseFoundText() : opened.found.problem));
        return kCtlFailure;
    }
    ServeRunBus(host, warnLine);
    // Watched before the first upload, so an early end still closes in order.
    std::optional<std::string> endWhy;
    endWatch->Watch(host.loop(), [&endWhy](const std::string& why) {
        if (!endWhy)
            endWhy = why;
    });
    host.Start(context.makeRemovalWatch ? context.makeRemovalWatch() : nullptr);
    std::string focusProblem;
    host.FollowApplications(MakeSessionFocusSource(&focusProblem));
    if (!host.AppRules().empty() && !focusProblem.empty()) {
        warn("pelorixctl: note: application rules follow only what scripts report (" +
             focusProblem + ")");
    }

    while (!done && !endWhy)
        host.loop().Iterate();

    if (endWhy) {
        host.End(EndCause::Close);
        say(endWhy->empty() ? "Stopped." : "Stopped (" + *endWhy + ").");
    }
    // What the driver's threads posted before the end runs now, against an ended host.
    while (host.loop().Iterate(std::chrono::milliseconds(0))) {
    }
    endWatch->Unwatch();
    hostHolder.reset();
    // Only now may a console close or a shutdown end the process.
    endWatch->Done();
    return saveFailed ? kCtlFailure : kCtlOk;
}

}  // namespace pelorix
