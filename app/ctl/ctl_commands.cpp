/*
 * Defines pelorixctl's command line as one table and runs the command that was given. Each row of
 * kCommands holds a command's texts, a function that declares its options and a function that runs
 * it. RunCtl declares the options of every row before it parses, all of them filling one shared
 * CtlOptions, and then passes that object and the context to the run function of the parsed row.
 * What fails in parsing ends as a usage error, with a message that lists the commands or the items
 * of set when the name is missing or unknown; after parsing, the command's own result is the exit
 * status.
 */
#include "app/ctl/ctl_commands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <ostream>

#include "app/ctl/command_options.h"
#include "app/ctl/commands.h"
#include "config/version.h"

namespace pelorix {

namespace {

using ctl::CtlOptions;

constexpr const char* kDescription =
    "Configures the ZENKO Z910K and prints what Pelorix's settings and macro files\n"
    "hold; only 'set', 'upload', 'run', 'switch' and 'dpi' change a file. With\n"
    "Pelorix running, 'status', 'set', 'switch' and 'dpi' go through it (D-Bus\n"
    "service io.github.pelorix.Pelorix).";

// The statuses named here are kCtlOk, kCtlFailure and kCtlUsage, so this text has to change
// together with those constants.
constexpr const char* kFooter =
    "Files: the default config.ini is the one beside the program when its folder\n"
    "holds a skins folder and is writable; otherwise (an installed program) it is\n"
    "$XDG_CONFIG_HOME/pelorix/config.ini (default ~/.config/pelorix), created from\n"
    "the factory file in share/pelorix when missing.\n"
    "\n"
    "Environment: PELORIX_VIRTUAL_MOUSE (as --virtual-mouse), PELORIX_ALLOW_ROOT=1\n"
    "(let upload, run, switch and dpi write a user's files as root).\n"
    "\n"
    "Exit status: 0 success, 1 failure (such as a missing file or no mouse), 2 usage\n"
    "error. 'pelorixctl COMMAND --help' shows the help of one command.";

// One subcommand: its name and help as --help lists them, the options it
// takes and what runs when it was given.
struct CtlCommand {
    // The word that selects the command. RunCtl's failure message compares with the literal "set",
    // so renaming that row means changing the message code too.
    const char* name;
    const char* help;
    // Longer text that CLI11 prints at the end of the command's own --help; the list of all
    // commands shows only help.
    const char* footer;
    // Called for every row before parsing, not just for the chosen command. Several commands fill
    // the same field, so a default assigned to options in here would reach the other commands as
    // well.
    void (*options)(CLI::App* command, CtlOptions& options);
    // Called after a successful parse only; what it returns becomes the exit status unchanged.
    int (*run)(const CtlOptions& options, const CtlContext& context, std::ostream& out,
               std::ostream& err);
};

// In the order --help lists them.
const CtlCommand kCommands[] = {
    {"profile", "Print one profile of a settings file.",
     "Prints profile N (default: the current profile) of the settings file as KEY=value\n"
     "lines, in file order, as the program reads it; the buttons (K1 ... K6) and the\n"
     "lighting with the name the window shows beside the code, as in\n"
     "\"K2=31 (Copy)\". A file without that profile's section is an error.",
     [](CLI::App* profile, CtlOptions& options) {
         ctl::AddSettings(profile, options,
                          "The settings file (default: the program's config.ini).");
         // The limit passed is kLastProfileSection, not the kProfileCount of upload, set and
         // switch: this command reads a section and sends nothing to a mouse.
         ctl::AddProfile(profile, options, ctl::kReadProfileText, ctl::kLastProfileSection);
         profile->add_flag("--factory", options.factory,
                           "Read the factory profile (CfgReset sections).");
         ctl::AddLanguage(profile, options,
                          "The language, which decides the factory profile 5 (default: the "
                          "language stored in FILE).");
         ctl::AddJson(profile, options);
     },
     ctl::ProfileCommand},
    {"reports", "Print the feature reports an upload would send.",
     "Runs the upload of profile N (default: the current profile) against a recording\n"
     "device (feature report length 9) and prints the first four bytes of each report\n"
     "sent, one report a line (--json: every byte). FILE is only read; no file is\n"
     "written.",
     [](CLI::App* reports, CtlOptions& options) {
         ctl::AddSettings(reports, options,
                          "The settings file (default: the program's config.ini).");
         // Takes the same limit as profile, since the upload goes to a recording device and not to
         // a mouse.
         ctl::AddProfile(reports, options, ctl::kReadProfileText, ctl::kLastProfileSection);
         ctl::AddLanguage(reports, options, "The language (default: en).");
         ctl::AddJson(reports, options);
     },
     ctl::ReportsCommand},
    {"devices", "List the mouse's HID collections.",
     "Lists path, usage page, usage and report lengths of each collection; exits with 1\n"
     "when no mouse is found.",
     [](CLI::App* devices, CtlOptions& options) {
         ctl::AddVirtualMouse(devices, options);
         ctl::AddJson(devices, options);
     },
     ctl::DevicesCommand},
    {"upload", "Upload a profile to the mouse.",
     "Uploads profile N (default: the current profile of FILE) to the mouse, writing the\n"
     "settings file as the program's upload does. FILE defaults to the program's\n"
     "config.ini. This command changes FILE.",
     [](CLI::App* upload, CtlOptions& options) {
         ctl::AddSettings(upload, options,
                          "The settings file (default: the program's config.ini).");
         ctl::AddProfile(upload, options, "The profile, 1 to 5 (default: the current profile).",
                         kProfileCount);
         ctl::AddVirtualMouse(upload, options);
     },
     ctl::UploadCommand},
    {"set", "Change one setting of a profile and upload it.",
     "Changes ITEM of profile N (default: the current profile) of FILE as the window's\n"
     "controls do, then uploads the profile as the window's Apply does: through the\n"
     "running Pelorix when there is one (its settings file must be FILE), else straight\n"
     "to the mouse; the profile becomes the current one. With --no-upload only FILE\n"
     "changes. A value the window cannot make is refused and nothing changes.\n"
     "'pelorixctl set ITEM --help' describes an item's values. Examples:\n"
     "  pelorixctl set button 4 copy        pelorixctl set dpi 1 3\n"
     "  pelorixctl set lighting steady      pelorixctl set --profile 2 level 0",
     [](CLI::App* set, CtlOptions& options) {
         ctl::AddSettings(set, options, "The settings file (default: the program's config.ini).");
         ctl::AddProfile(set, options, "The profile, 1 to 5 (default: the current profile).",
                         kProfileCount);
         // A flag without a value. The search for an unknown item in RunCtl names such flags one
         // by one, so another one added to set must be listed there too, or the word after it is
         // skipped as its value.
         set->add_flag("--no-upload", options.noUpload,
                       "Change the settings file only; the mouse keeps what it has.");
         ctl::AddVirtualMouse(set, options);
         // The items become subcommands of set, one level below the commands. The failure message
         // relies on this: it takes the list of items from set's subcommands, and a set with no
         // parsed subcommand as one without a valid item.
         ctl::AddSetItems(set, options);
     },
     ctl::SetCommand},
    {"run", "Act as the mouse's driver without a window.",
     "Uploads the current profile, then performs the PC-side functions of the buttons\n"
     "until the mouse is removed or SIGINT/SIGTERM arrives (which closes as the program\n"
     "does). Macros come from Macro_EN.dat or Macro_CN.dat beside FILE.",
     [](CLI::App* run, CtlOptions& options) {
         ctl::AddSettings(run, options, "The settings file (default: the program's config.ini).");
         ctl::AddVirtualMouse(run, options);
     },
     ctl::RunCommand},
    {"macros", "Print the macros of a macro file.",
     "Prints each macro as a header line \"[k] NAME repeat=R count=C events=N\" followed\n"
     "by its event list lines. A file without a [Macros] section is an error.",
     [](CLI::App* macros, CtlOptions& options) {
         // Required, as there is no default macro file to fall back on, unlike the settings file
         // of the other commands.
         macros->add_option("--file", options.file, "The macro file.")
             ->type_name("FILE")
             ->required();
         ctl::AddLanguage(macros, options,
                          "The language of the names of unknown keys (default: en).");
         ctl::AddJson(macros, options);
     },
     [](const CtlOptions& options, const CtlContext&, std::ostream& out, std::ostream& err) {
         // MacrosCommand needs no context, so this wrapper drops it to fit the signature that the
         // table's run pointer demands.
         return ctl::MacrosCommand(options, out, err);
     }},
    {"status", "Print the mouse's state.",
     "Asks the running Pelorix over D-Bus for the profile in use, the DPI level and\n"
     "steps, the lighting and the driver's state. Without a running Pelorix it prints\n"
     "what the settings file holds and whether the mouse is there (driver state\n"
     "not-running or no-mouse).",
     [](CLI::App* status, CtlOptions& options) {
         ctl::AddSettings(status, options,
                          "The settings file read without a running Pelorix (default: the "
                          "program's config.ini).");
         ctl::AddVirtualMouse(status, options);
         ctl::AddJson(status, options);
     },
     ctl::StatusCommand},
    {"switch", "Switch the mouse to another profile.",
     "Chooses profile N as choosing it in the window and applying it does: through the\n"
     "running Pelorix, or, without one, by uploading it to the mouse and saving it as\n"
     "the current profile of FILE. Desktop shortcuts can run 'pelorixctl switch N'.",
     [](CLI::App* switcher, CtlOptions& options) {
         // The number is a plain word here but lands in the same field as the profile option of
         // upload. SwitchCommand can therefore pass options on to UploadCommand as they are.
         switcher->add_option("N", options.profile, "The profile, 1 to 5.")
             ->required()
             ->check(ctl::ProfileNumbers(kProfileCount));
         ctl::AddSettings(switcher, options,
                          "The settings file (default: the program's config.ini).");
         ctl::AddVirtualMouse(switcher, options);
     },
     ctl::SwitchCommand},
    {"dpi", "Step or set the DPI level.",
     "up and down step to the next enabled level as the mouse's DPI buttons do; a\n"
     "number 0 to 3 sets that level (as DPI_LEVEL counts). The level is sent to the\n"
     "mouse and saved in the current profile, through the running Pelorix when there\n"
     "is one.",
     [](CLI::App* dpi, CtlOptions& options) {
         // DpiCommand counts on this check: whatever is neither up nor down goes to std::stoi,
         // which would throw on other text, and the result is used as an array index.
         dpi->add_option("LEVEL", options.dpi, "up, down, or a level 0 to 3.")
             ->required()
             ->check(CLI::IsMember({"up", "down", "0", "1", "2", "3"}));
         ctl::AddSettings(dpi, options, "The settings file (default: the program's config.ini).");
         ctl::AddVirtualMouse(dpi, options);
     },
     ctl::DpiCommand},
};

// "profile, reports, ..." for the messages that ask for a command or an item.
template <typename Apps>
std::string NamesOf(const Apps& commands) {
    // The separator goes before each name but the first, so an empty list gives an empty string
    // and there is no trailing comma.
    std::string names;
    for (const CLI::App* command : commands)
        names += (names.empty() ? "" : ", ") + command->get_name();
    return names;
}

}  // namespace

int RunCtl(const std::vector<std::string>& args, const CtlContext& context, std::ostream& out,
           std::ostream& err) {
    // CLI11 keeps references to these fields and writes to them while parsing, so the object has
    // to live as long as app does.
    CtlOptions options;
    CLI::App app(kDescription, "pelorixctl");
    app.footer(kFooter);
    app.set_version_flag("--version", std::string("pelorixctl ") + kPelorixVersion);
    // Makes a call without a command a parse error, so the code after the parse can count on one
    // command being there.
    app.require_subcommand(1);

    // Filled in the order of kCommands, so index i means the same command in both; the dispatch at
    // the end depends on it.
    std::vector<CLI::App*> subcommands;
    for (const CtlCommand& command : kCommands) {
        CLI::App* subcommand = app.add_subcommand(command.name, command.help);
        subcommand->footer(command.footer);
        command.options(subcommand, options);
        subcommands.push_back(subcommand);
    }

    // A missing or unknown command, or set without its item, is told with the
    // names there are to choose from.
    app.failure_message([&](const CLI::App* failed, const CLI::Error& e) {
        // CLI11's own wording, kept for errors inside a command, such as a bad option value; the
        // two branches below replace it.
        std::string text = std::string("pelorixctl: ") + e.what() + "\n";
        // Without a filter, get_subcommands gives the commands that were met while parsing, not
        // those that were defined. Empty means that no word matched a command.
        const auto parsed = failed->get_subcommands();
        if (parsed.empty()) {
            // The first word without a leading dash is taken for the mistyped command: "profil
            // --json" reports 'profil', while options alone lead to "a command is required".
            const auto unknown = std::find_if(args.begin(), args.end(), [](const std::string& a) {
                return !a.empty() && a[0] != '-';
            });
            text = unknown == args.end() ? "pelorixctl: a command is required.\n"
                                         : "pelorixctl: unknown command '" + *unknown + "'.\n";
            text += "The commands are: " + NamesOf(subcommands) + ".\n";
        } else if (parsed.front()->get_name() == "set" &&
                   parsed.front()->get_subcommands().empty()) {
            // The first word after "set" that is neither an option nor an option's value.
            std::string unknown;
            // Each pass moves on one word, and an option that takes a value moves on one more. In
            // "set --profile 2 colour" the scan meets --profile, skips 2 and reports 'colour'.
            // Without the skip it would report '2'.
            auto word = std::find(args.begin(), args.end(), "set");
            while (word != args.end() && ++word != args.end()) {
                if (!word->empty() && (*word)[0] != '-') {
                    unknown = *word;
                    break;
                }
                // With "--profile=2" the value is part of the same word, so the next one must not
                // be skipped; the two flags named here have no value at all.
                const bool takesValue = word->find('=') == std::string::npos &&
                                        *word != "--no-upload" && *word != "--help";
                if (takesValue && ++word == args.end())
                    break;
            }
            text = unknown.empty() ? "pelorixctl set: an ITEM is required.\n"
                                   : "pelorixctl set: unknown item '" + unknown + "'.\n";
            // The filter that accepts everything makes get_subcommands return all defined items;
            // the call without one would return only parsed ones, which are none here.
            text += "The items of set are: " +
                    NamesOf(parsed.front()->get_subcommands([](const CLI::App*) { return true; })) +
                    ".\nTry 'pelorixctl set --help'.\n";
            // Returns early because this text already ends with the hint for set, and the general
            // hint below would follow it otherwise.
            return text;
        }
        return text + "Try 'pelorixctl --help'.\n";
    });

    try {
        // CLI11 takes the words last first.
        std::vector<std::string> words(args.rbegin(), args.rend());
        // Also throws for --help and --version: CLI11 reports those as a ParseError with exit code
        // 0.
        app.parse(words);
    } catch (const CLI::ParseError& e) {
        // Prints help and version to out and the failure message to err. The failure message
        // refers to args and subcommands, which are still alive here.
        const int status = app.exit(e, out, err);
        // CLI11 has its own codes for errors, such as 106 for a missing required option; all but 0
        // become 2, the status the help text promises.
        return status == 0 ? kCtlOk : kCtlUsage;
    }

    // require_subcommand(1): exactly one was given.
    for (std::size_t i = 0; i < subcommands.size(); ++i) {
        // A command left unused reports false, so this finds the row whose options were filled; i
        // then picks its run function from the table.
        if (subcommands[i]->parsed())
            return kCommands[i].run(options, context, out, err);
    }
    // Not reached after a successful parse, given the one required command; it gives the function
    // a result on every path.
    return kCtlUsage;
}

}  // namespace pelorix
