// set: one setting of a profile, as the window's controls make it, saved in
// the settings file and uploaded as the window's Apply does: through the
// running driver when there is one, else straight to the mouse.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>

#include "app/bus/bus_control.h"
#include "app/bus/ctl_bus_client.h"
#include "app/ctl/command_options.h"
#include "app/ctl/commands.h"
#include "app/ctl/function_names.h"
#include "config/program_paths.h"
#include "config/settings_file.h"
#include "macros/macro_file.h"
#include "ui/function_menu.h"
#include "ui/pointer_input.h"

namespace pelorix::ctl {

namespace {

// What an item's change needs beyond the profile.
struct ItemInputs {
    // A reference, so the options must outlive this object. The appliers read their arguments from
    // options.values by position.
    const CtlOptions& options;
    // Points into the tables that SetCommand owns and must not be used after them.
    const NameTables* names;  // null without the layout files
    // Names what could not be read, worded to fit in the middle of a refusal's sentence.
    std::string namesProblem;
    Language language;
    // The number of names also decides which function codes ApplyButton asks for, so an empty list
    // means no macro can be chosen.
    std::vector<std::string> macroNames;
};

// An item's refusal: why, and whether it was the value's form (a usage error).
struct Refusal {
    std::string why;
    // True ends the command with kCtlUsage. False is for a well-formed value that the profile's
    // present state rules out, and ends it with kCtlFailure.
    bool usage = true;
};

// For text already known to be a number, because std::stoi throws on anything else.
int Int(const std::string& text) {
    return std::stoi(text);  // CLI11 checked the range
}

// Puts ", " before every name but the first, so an empty list gives an empty string.
std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

using Apply = std::optional<Refusal> (*)(const ItemInputs&, MouseConfig&);

// One row of the table that drives the whole command. AddSetItems turns it into a subcommand with
// its arguments, and SetCommand finds it again by name and calls apply, so a new setting needs a
// row and an applier but no new parsing code.
struct SetItem {
    const char* name;
    const char* help;
    // Each value: its name, help and check.
    struct Value {
        const char* name;
        const char* help;
        CLI::Validator check;
    };
    // The order matters: entry i is parsed into options.values[i], and the applier reads it back
    // from that same index.
    std::vector<Value> values;
    Apply apply;
    const char* example;  // its values in the help's example
};

// Turns the text into a function code in one of two ways. With name tables, they match names,
// macros and codes; without them, only a plain number found among the menu codes counts. The
// config is touched only once a code is known, so a refusal leaves it as it was.
std::optional<Refusal> ApplyButton(const ItemInputs& in, MouseConfig& config) {
    const int slot = Int(in.options.values[0]);
    const std::string& text = in.options.values[1];
    const std::vector<int> codes = MenuFunctionCodes(static_cast<int>(in.macroNames.size()));
    std::optional<int> code;
    if (in.names != nullptr) {
        code = in.names->FunctionCode(text, codes, in.macroNames);
    } else if (text.find_first_not_of("0123456789") == std::string::npos && !text.empty()) {
        // Without the layout files only numbers can be told.
        const int n = Int(text);
        // Being a number is not enough: a code the menus do not offer is refused like an unknown
        // name.
        if (std::find(codes.begin(), codes.end(), n) != codes.end())
            code = n;
    }
    if (!code) {
        if (in.names == nullptr) {
            return Refusal{"'" + text + "' is no function code the menus offer; names need " +
                           in.namesProblem + ", which cannot be read"};
        }
        return Refusal{"'" + text + "' names no function the menus offer; they offer: " +
                       Joined(in.names->FunctionNames(codes, in.language, in.macroNames))};
    }
    // As the menu's choice: some button always keeps the left click.
    ApplyFunctionChoice(config, slot, *code);
    return std::nullopt;
}

std::optional<Refusal> ApplyDpiStep(const ItemInputs& in, MouseConfig& config) {
    const auto level = static_cast<std::size_t>(Int(in.options.values[0]));
    config.dpiStep[level] = static_cast<std::uint8_t>(Int(in.options.values[1]));
    // Takes no argument and so works from the config itself, which is why the new step has to be
    // stored first. For "dpi 1 3", dpiStep[1] is 3 by the time of this call.
    config.ApplyLoadedDpiSteps();
    return std::nullopt;
}

std::optional<Refusal> ApplyDpiEnabled(const ItemInputs& in, MouseConfig& config) {
    const int level = Int(in.options.values[0]);
    const bool on = in.options.values[1] == "on";
    // ToggleDpiLevel flips the switch, so calling it on a level that is already as asked would do
    // the opposite.
    if (config.dpiEnabled[static_cast<std::size_t>(level)] == on)
        return std::nullopt;
    // As the level's switch on the main page: switching off the active level
    // moves to the next enabled one, and the last enabled level stays on.
    ToggleDpiLevel(config, level);
    // The toggle returns nothing that is read here, so its effect is judged by looking again. If
    // the switch did not move, the level was the last one on.
    if (config.dpiEnabled[static_cast<std::size_t>(level)] != on) {
        return Refusal{"DPI level " + std::to_string(level) +
                           " is the only level switched on; switch another on first",
                       false};
    }
    return std::nullopt;
}

// Never switches a level on by itself. A disabled level is refused with the command that would
// enable it, so the active level chosen here is an enabled one.
std::optional<Refusal> ApplyLevel(const ItemInputs& in, MouseConfig& config) {
    const int level = Int(in.options.values[0]);
    if (!config.dpiEnabled[static_cast<std::size_t>(level)]) {
        return Refusal{"DPI level " + std::to_string(level) +
                           " is switched off; switch it on first (set dpi-enabled " +
                           std::to_string(level) + " on)",
                       false};
    }
    config.dpiLevel = level;
    return std::nullopt;
}

// Without name tables only a single digit is taken: "2" becomes '2' - '0' = 2, while "4" and "12"
// leave value empty and are refused.
std::optional<Refusal> ApplyLighting(const ItemInputs& in, MouseConfig& config) {
    const std::string& text = in.options.values[0];
    std::optional<int> value;
    if (in.names != nullptr) {
        value = in.names->Lighting(text);
    } else if (text.size() == 1 && text[0] >= '0' && text[0] <= '3') {
        value = text[0] - '0';
    }
    if (!value) {
        if (in.names == nullptr)
            return Refusal{"'" + text + "' is no lighting value 0 to 3; names need " +
                           in.namesProblem + ", which cannot be read"};
        return Refusal{"'" + text + "' names no lighting mode; the modes are: " +
                       Joined(in.names->LightingNames(in.language))};
    }
    config.ledStatus = static_cast<std::uint8_t>(*value);
    return std::nullopt;
}

std::optional<Refusal> ApplyWheel(const ItemInputs& in, MouseConfig& config) {
    // The parser lets only normal and reverse through, so whatever is not reverse here is normal.
    config.wheelStatus = in.options.values[0] == "reverse" ? 1 : 0;
    return std::nullopt;
}

std::optional<Refusal> ApplyFire(const ItemInputs& in, MouseConfig& config) {
    // Stored without the byte cast of the other numbers, since 300 would not fit in a byte.
    config.fireTime = Int(in.options.values[0]);
    return std::nullopt;
}

std::optional<Refusal> ApplySpeed(const ItemInputs& in, MouseConfig& config) {
    // The parser limits the number to 0 to 9, so the cast to a byte loses nothing.
    config.pointerSpeed = static_cast<std::uint8_t>(Int(in.options.values[0]));
    return std::nullopt;
}

std::optional<Refusal> ApplyScroll(const ItemInputs& in, MouseConfig& config) {
    config.wheelSpeed = static_cast<std::uint8_t>(Int(in.options.values[0]));
    return std::nullopt;
}

// Buttons count from 1 as on the command line, levels from 0, so a checked level can index the DPI
// arrays directly.
const CLI::Validator kSlot = CLI::Range(1, kButtonSlots);
const CLI::Validator kLevel = CLI::Range(0, kDpiLevels - 1);

// In the order --help lists them.
const std::vector<SetItem>& SetItems() {
    // Built on the first call and kept until the program ends, so the pointers ItemNamed returns
    // and the name pointers the callbacks hold stay valid.
    static const std::vector<SetItem> items = {
        {"button",
         "The function of a button (K1 ... K6).",
         {{"SLOT", "The button, 1 to 6.", kSlot},
          {"FUNCTION",
           "A function the window's menus offer: its name in English or Chinese as the menu "
           "shows it (case, blanks and '-' do not count: left-click, Copy, 复制), a macro's "
           "name, or its code (as 'pelorixctl profile' prints it).",
           CLI::Validator()}},
         ApplyButton,
         "button 4 copy"},
        {"dpi",
         "The DPI step of a level (DPI_SET1 ... DPI_SET4).",
         {{"LEVEL", "The level, 0 to 3 (as DPI_LEVEL counts).", kLevel},
          {"STEP", "The step, 0 to 4; the mouse owns what resolution a step is.",
           CLI::Range(0, 4)}},
         ApplyDpiStep,
         "dpi 1 3"},
        {"dpi-enabled",
         "Whether the DPI buttons step through a level (DPI_SET_EN1 ... 4).",
         {{"LEVEL", "The level, 0 to 3.", kLevel},
          {"on|off",
           "off on the active level makes the next enabled level active; the last enabled "
           "level stays on.",
           CLI::IsMember({"on", "off"})}},
         ApplyDpiEnabled,
         "dpi-enabled 2 off"},
        {"level",
         "The active DPI level (DPI_LEVEL).",
         {{"N", "An enabled level, 0 to 3.", kLevel}},
         ApplyLevel,
         "level 0"},
        {"lighting",
         "The lighting mode (LED_STATUS).",
         {{"MODE",
           "A mode by its name on the lighting page, in English or Chinese (slow-cycle, "
           "fast-cycle, steady, off), or its value 0 to 3.",
           CLI::Validator()}},
         ApplyLighting,
         "lighting steady"},
        {"wheel",
         "The wheel's direction (WHEEL_STATUS).",
         {{"normal|reverse", "", CLI::IsMember({"normal", "reverse"})}},
         ApplyWheel,
         "wheel reverse"},
        {"fire",
         "The fire interval in milliseconds (FIRE_TIME).",
         {{"MS", "0 to 300.", CLI::Range(0, 300)}},
         ApplyFire,
         "fire 120"},
        {"speed",
         "The pointer speed the desktop gets with the profile (DPI_SPEED).",
         {{"N", "0 to 9, as the advanced page's slider (0 slowest).", CLI::Range(0, 9)}},
         ApplySpeed,
         "speed 5"},
        {"scroll",
         "The wheel's scroll lines the desktop gets with the profile (WHEEL_SPEED).",
         {{"N", "0 to 9: 1 to 10 lines.", CLI::Range(0, 9)}},
         ApplyScroll,
         "scroll 2"},
    };
    return items;
}

// Exact match on the name. The result points into the static table and is null for an unknown or
// empty name.
const SetItem* ItemNamed(const std::string& name) {
    for (const SetItem& item : SetItems()) {
        if (name == item.name)
            return &item;
    }
    return nullptr;
}

// Compares the resolved forms, so symbolic links and ".." do not make one file look like two, and
// a file that does not exist yet can still be compared. An error counts as different, which makes
// SetCommand refuse instead of saving to a file the driver may not use.
bool SamePath(const std::string& a, const std::string& b) {
    std::error_code ec1, ec2;
    const auto ca = std::filesystem::weakly_canonical(a, ec1);
    const auto cb = std::filesystem::weakly_canonical(b, ec2);
    return !ec1 && !ec2 && ca == cb;
}

// The keys the change gave new values, with the names the window shows.
std::vector<std::string> ChangedKeys(const MouseConfig& before, const MouseConfig& after,
                                     const ItemInputs& in) {
    // The two lists are compared by index, which relies on ProfileKeyValues giving the same keys
    // in the same order for any config.
    const auto was = ProfileKeyValues(before);
    const auto now = ProfileKeyValues(after);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (now[i].second == was[i].second)
            continue;
        std::string line = now[i].first + "=" + now[i].second;
        if (in.names != nullptr) {
            std::string name;
            // The first kButtonSlots entries are the buttons, so the index also finds the
            // function: K4 is entry 3 and its code is buttonFunction[3]. A change in the key order
            // would put wrong names here.
            if (i < kButtonSlots) {
                name = in.names->FunctionName(after.buttonFunction[i], in.language, in.macroNames);
            } else if (now[i].first == "LED_STATUS") {
                name = in.names->LightingName(after.ledStatus, in.language);
            }
            // A value without a known name is still listed, just without the brackets.
            if (!name.empty())
                line += " (" + name + ")";
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

// Builds the subcommands of set from the table. The callbacks and bound values refer to options,
// which must therefore outlive the parsing.
void AddSetItems(CLI::App* set, CtlOptions& options) {
    for (const SetItem& item : SetItems()) {
        CLI::App* sub = set->add_subcommand(item.name, item.help);
        sub->footer(std::string("Example: pelorixctl set ") + item.example +
                    "\nWith --no-upload before the item only the settings file changes.");
        // --settings, --profile and --no-upload may follow the item too.
        sub->fallthrough();
        // Records which item was chosen and does no work. SetCommand looks the name up later, when
        // all options have been parsed.
        sub->callback([&options, name = item.name] { options.item = name; });
        for (std::size_t i = 0; i < item.values.size(); ++i) {
            const SetItem::Value& value = item.values[i];
            // The help names the range in words; CLI11's own "[1 - 6]" would repeat it.
            CLI::Validator check = value.check;
            sub->add_option(value.name, options.values[i], value.help)
                ->required()
                ->type_name("")
                ->check(check.description(""));
        }
    }
    // Exactly one item for each call: CLI11 reports none or several as an error.
    set->require_subcommand(1);
}

// Works out the changed profile in memory first and writes nothing of it until the item has been
// accepted. Then one of three ways saves it: to the file alone, to the file and through the
// running driver, or in one step with a direct upload. The report is printed only after that way
// has succeeded.
int SetCommand(const CtlOptions& options, const CtlContext& context, std::ostream& out,
               std::ostream& err) {
    const SetItem* item = ItemNamed(options.item);
    if (item == nullptr)
        return kCtlUsage;
    const std::string settings = SettingsOrDefault(options, context);
    if (!RootMayWrite(settings, context, err))
        return kCtlFailure;
    PrepareDefaultFiles(options, context, err);
    if (!CheckSettingsUsable(settings, options.settings.empty(), err, "nothing was changed"))
        return kCtlFailure;
    // A profile of 0 means none was given, so the current one of the file is changed.
    const int n = options.profile != 0 ? options.profile : ReadCurrentProfile(settings);
    if (n < 1 || n > kProfileCount) {
        err << "pelorixctl: " << settings << " names no current profile; give --profile N\n";
        return kCtlFailure;
    }
    if (!CheckProfileInFile(settings, n, options.settings.empty(), err, "nothing was changed"))
        return kCtlFailure;

    ItemInputs in{options, nullptr, {}, LanguageFromSetting(ReadLanguageSetting(settings)), {}};
    // Owns the tables that in.names points to, so it has to stay in scope as long as in is used.
    std::optional<NameTables> names;
    if (!context.dataFolder.empty())
        names = NameTables::Load(SkinFolder(context.dataFolder), &in.namesProblem);
    else
        in.namesProblem = "the layout files";
    if (names)
        in.names = &*names;
    MacroTable macros;
    // The macro file is looked for beside the settings file, not beside the program, and its name
    // depends on the language. If it cannot be loaded the list stays empty and the command goes on
    // without macro names.
    if (LoadMacroFile(MacroFilePath(ProgramFolderOf(settings), in.language), macros) ==
        FileStatus::Ok) {
        in.macroNames = MacroNamesOf(macros);
    }

    MouseConfig before;
    LoadProfile(settings, n, false, in.language, before);
    // A second copy is changed, so that before still holds the old values for ChangedKeys and a
    // refused change is simply dropped.
    MouseConfig config = before;
    if (const auto refusal = item->apply(in, config)) {
        err << "pelorixctl: set " << item->name << ": " << refusal->why
            << "; nothing was changed\n";
        return refusal->usage ? kCtlUsage : kCtlFailure;
    }
    // May be empty when the value was already set. The profile is saved, and uploaded if wanted,
    // all the same.
    const std::vector<std::string> changed = ChangedKeys(before, config, in);

    auto report = [&](const char* how) {
        out << "Profile " << n << ": ";
        if (changed.empty())
            out << "no value changed";
        for (std::size_t i = 0; i < changed.size(); ++i)
            out << (i > 0 ? ", " : "") << changed[i];
        out << " (" << settings << ")" << how << "\n";
    };

    // Decided before looking for a driver, so this way works whether or not one is running.
    if (options.noUpload) {
        if (!SaveProfile(settings, n, config)) {
            err << "pelorixctl: cannot write " << settings << "\n";
            return kCtlFailure;
        }
        report("; not uploaded.");
        return kCtlOk;
    }

    if (const auto driver = DriverServiceClient::Find()) {
        // The running driver loads the profile from its own file and uploads it.
        ServiceStatus status;
        std::string error;
        if (!driver->GetStatus(status, error)) {
            err << "pelorixctl: the running Pelorix did not answer: " << error << "\n";
            return kCtlFailure;
        }
        // Checked before saving: a driver with another file would load its own profile and the
        // change would never reach the mouse. An empty path means the driver did not tell, and the
        // check is skipped.
        if (!status.settingsPath.empty() && !SamePath(status.settingsPath, settings)) {
            err << "pelorixctl: the running Pelorix uses " << status.settingsPath << ", not "
                << settings << "; give --settings " << status.settingsPath
                << ", or --no-upload to change " << settings << " alone; nothing was changed\n";
            return kCtlFailure;
        }
        // Has to come before the call below, because only the profile's number is sent and the
        // driver reads the values from the file.
        if (!SaveProfile(settings, n, config)) {
            err << "pelorixctl: cannot write " << settings << "\n";
            return kCtlFailure;
        }
        // As Apply: the profile goes to the mouse and becomes the current one.
        if (!driver->Call("ChooseProfile", n, error)) {
            // The file keeps the new values here; nothing is rolled back, and the message says
            // that they were saved.
            err << "pelorixctl: saved, but the running Pelorix did not upload it: " << error
                << "\n";
            return kCtlFailure;
        }
        report(";");
        out << "Uploaded through the running Pelorix ("
            << (status.driver == kDriverRun ? "pelorixctl run" : "the window") << ").\n";
        return kCtlOk;
    }

    // No driver: saved and uploaded in one step, or, without the mouse, nothing.
    std::ostringstream uploaded;
    // Needs no SaveProfile of its own, since the upload step writes the settings file too. The
    // callback ignores the language and hands over the changed config instead of reading the file,
    // which still has the old values. UploadToMouse's success text is held back in uploaded so
    // that the report line comes first, while its problems go straight to err.
    const int result = UploadToMouse(
        options, context, settings, n, in.language, "set",
        [&config](Language, MouseConfig& target) { target = config; }, uploaded, err,
        "nothing was changed; 'set --no-upload' changes the file alone");
    if (result != kCtlOk)
        return result;
    report(";");
    out << uploaded.str();
    return kCtlOk;
}

}  // namespace pelorix::ctl
