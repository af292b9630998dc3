#pragma once
// pelorixctl's commands, each run after its options were parsed into options.

#include <iosfwd>

#include "app/ctl/command_support.h"

namespace pelorix::ctl {

// file_commands.cpp: what a settings or macro file holds, and what an upload sends.
int ProfileCommand(const CtlOptions& options, std::ostream& out, std::ostream& err);
int MacrosCommand(const CtlOptions& options, std::ostream& out, std::ostream& err);
int ReportsCommand(const CtlOptions& options, std::ostream& out, std::ostream& err);

// mouse_commands.cpp: the mouse itself, and the driver without a window.
int DevicesCommand(const CtlOptions& options, const CtlContext& context, std::ostream& out,
                   std::ostream& err);
int UploadCommand(const CtlOptions& options, const CtlContext& context, std::ostream& out,
                  std::ostream& err);
int RunCommand(const CtlOptions& options, const CtlContext& context, std::ostream& out,
               std::ostream& err);

// driver_commands.cpp: through the running driver when there is one, else on the mouse.
int StatusCommand(const CtlOptions& options, const CtlContext& context, std::ostream& out,
                  std::ostream& err);
int SwitchCommand(const CtlOptions& options, const CtlContext& context, std::ostream& out,
                  std::ostream& err);
int DpiCommand(const CtlOptions& options, const CtlContext& context, std::ostream& out,
               std::ostream& err);

}  // namespace pelorix::ctl
