#include "app/ctl/command_options.h"

#include <charconv>

namespace pelorix::ctl {

CLI::Option* AddSettings(CLI::App* command, CtlOptions& options, const std::string& text) {
    return command->add_option("--settings", options.settings, text)->type_name("FILE");
}

CLI::Validator ProfileNumbers(int last) {
    return CLI::Validator(
        [last](std::string& text) -> std::string {
            int n = 0;
            const char* const end = text.data() + text.size();
            const auto [stop, ec] = std::from_chars(text.data(), end, n);
            const bool number = ec == std::errc() && stop == end;
            if (number && n >= 1 && n <= last)
                return {};
            std::string problem = "Value " + text + " not in range 1 to " + std::to_string(last);
            if (number && n > last && n <= kLastProfileSection) {
                problem +=
                    " (6, the snapshot of the last upload, and 7, the section of an import or "
                    "export file, are read by 'profile' and 'reports')";
            }
            return problem;
        },
        // The option's own text names the range in the help.
        "");
}

CLI::Option* AddProfile(CLI::App* command, CtlOptions& options, const std::string& text, int last) {
    return command->add_option("--profile", options.profile, text)
        ->type_name("N")
        ->check(ProfileNumbers(last));
}

void AddLanguage(CLI::App* command, CtlOptions& options, const std::string& text) {
    command->add_option("--lang", options.lang, text)
        ->type_name("en|cn")
        ->check(CLI::IsMember({"en", "cn"}));
}

void AddVirtualMouse(CLI::App* command, CtlOptions& options) {
    command
        ->add_option("--virtual-mouse", options.virtualMouse,
                     "Talk to pelorix-virtual-mouse on SOCKET instead of the real mouse (also "
                     "taken from PELORIX_VIRTUAL_MOUSE).")
        ->type_name("SOCKET");
}

void AddJson(CLI::App* command, CtlOptions& options) {
    command->add_flag("--json", options.json, "Print one JSON document instead of text.");
}

}  // namespace pelorix::ctl
