#pragma once
// pelorixctl's commands, each run after its options were parsed into options.

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include "app/ctl/command_support.h"
#include "config/language.h"
#include "config/mouse_config.h"

namespace pelorix::ctl {

// file_commands.cpp: what a settings or macro file holds, and what an upload sends.
int ProfileCommand(const CtlOptions& options, const CtlContext& context, std::ostream& out,
                   std::ostream& err);
int MacrosCommand(const CtlOptions& options, std::ostream& out, std::ostream& err);
int ReportsCommand(const CtlOptions& options, const CtlContext& context, std::ostream& out,
                   std::ostream& err);

// mouse_commands.cpp: the mouse itself, and the driver without a window.
int DevicesCommand(const CtlOptions& options, const CtlContext& context, std::ostream& out,
                   std::ostream& err);
int UploadCommand(const CtlOptions& options, const CtlContext& context, std::ostream& out,
                  std::ostream& err);
// Opens the mouse (for command), fills the profile with load and uploads it
// as profile n of settings, saved as the current profile: the upload of
// `upload` and of `set` without a driver. noMouse is said when the mouse
// cannot be opened.
int UploadToMouse(const CtlOptions& options, const CtlContext& context, const std::string& settings,
                  int n, Language language, const char* command,
                  const std::function<void(Language, MouseConfig&)>& load, std::ostream& out,
                  std::ostream& err, std::string_view noMouse = {});
int RunCommand(const CtlOptions& options, const CtlContext& context, std::ostream& out,
               std::ostream& err);

// driver_commands.cpp: through the running driver when there is one, else on the mouse.
int StatusCommand(const CtlOptions& options, const CtlContext& context, std::ostream& out,
                  std::ostream& err);
int SwitchCommand(const CtlOptions& options, const CtlContext& context, std::ostream& out,
                  std::ostream& err);
int DpiCommand(const CtlOptions& options, const CtlContext& context, std::ostream& out,
               std::ostream& err);

// set_command.cpp: one setting of a profile, in the file and on the mouse.
int SetCommand(const CtlOptions& options, const CtlContext& context, std::ostream& out,
               std::ostream& err);

}  // namespace pelorix::ctl
