#pragma once
// What pelorixctl's commands share: the values of their options, the checks of
// the files they are given, the mouse's opening and the JSON output.

#include <array>
#include <iosfwd>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ctl/ctl_commands.h"
#include "config/language.h"
#include "config/private_profile.h"
#include "device/device_link.h"
#include "platform/driver_lock.h"

namespace pelorix::ctl {

// Values of the options of all commands; each command fills the ones it has.
struct CtlOptions {
    std::string settings;
    std::string file;
    int profile = 0;
    bool factory = false;
    std::string lang;
    std::string virtualMouse;
    bool json = false;
    std::string dpi;  // up, down or a level
    // set: the item's name and its values as given; --no-upload.
    std::string item;
    std::array<std::string, 2> values;
    bool noUpload = false;
};

std::optional<Language> LanguageOption(const CtlOptions& options);

// A file the user named must be there and readable; a missing one is an error
// here, unlike in the program, which reads it as empty.
bool CheckReadable(const std::string& path, std::ostream& err);
// The settings file of upload and run may be missing (it is then created),
// but one that is there and cannot be read would upload a profile of zeros.
bool CheckSettingsUsable(const std::string& path, bool defaultFile, std::ostream& err,
                         std::string_view outcome = "nothing was uploaded");
// Nor is profile n uploaded from a file that is there but holds no section for it.
bool CheckProfileInFile(const std::string& path, int n, bool defaultFile, std::ostream& err,
                        std::string_view outcome = "nothing was uploaded");
// The same checks of a file read before, with the status of its read, so a
// command reads each file once.
bool CheckReadable(const std::string& path, FileStatus status, std::ostream& err);
bool CheckSettingsUsable(const std::string& path, FileStatus status, bool defaultFile,
                         std::ostream& err, std::string_view outcome = "nothing was uploaded");
bool CheckProfileInFile(const std::string& path, const ProfileDocument& document, FileStatus status,
                        int n, bool defaultFile, std::ostream& err,
                        std::string_view outcome = "nothing was uploaded");

// Decimal values as JSON numbers, anything else as text.
nlohmann::ordered_json JsonValue(const std::string& text);
void PrintJson(const nlohmann::ordered_json& document, std::ostream& out);

// Opens the mouse for command and takes its lock for as long as lock lives;
// says why on err when there is none to open or a driver has it.
bool OpenMouse(HidBackend& backend, DeviceLink& link, const char* command,
               std::unique_ptr<DriverLock>& lock, std::ostream& err);
// Root may write only where the files stay usable for their owner.
bool RootMayWrite(const std::string& settings, const CtlContext& context, std::ostream& err);
std::string SettingsOrDefault(const CtlOptions& options, const CtlContext& context);
// The default config.ini comes from the factory file on first use; only after
// the root check, so a refused root leaves nothing behind.
void PrepareDefaultFiles(const CtlOptions& options, const CtlContext& context, std::ostream& err);

}  // namespace pelorix::ctl
