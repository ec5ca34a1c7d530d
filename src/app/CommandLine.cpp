// Reading the command line: GNU-style long options, a table of what each one
// does, the first mistake reported with the usage.
#include "app/CommandLine.h"

#include "desktop/StatusJson.h"

#include <glib.h>

#include <climits>

namespace app {

namespace {

using desktop::RemoteVerb;

// The kind picks the case in ParseCommandLine's switch. Command stands for every verb sent to the
// running copy, so one more such verb needs a row in kOptions, while a new kind needs a case in
// the switch too.
enum class OptionKind { FullScreen, Verbose, Help, Version, Command, Status, Json, Screenshot, Screen };

// One row of the table that drives the parser: the name to match, what to do with it, and whether
// a value follows.
struct Option {
    const char* name;
    OptionKind kind;
    // The rows of other kinds hold Next only to fill the field; the parser reads it under
    // OptionKind::Command alone.
    RemoteVerb verb;        // Command
    // Also decides the syntax: nullptr refuses "=value", anything else demands a value. The text
    // itself is shown only in the "needs a value (N)" message. Screenshot and Screen take a value
    // as well.
    const char* valueName;  // Command with a value, else nullptr
};

// Names stand without their dashes. Whether a numeric value is seconds or a site number is not
// told here but by the verb, in ParseCommandLine.
const Option kOptions[] = {
    {"fullscreen", OptionKind::FullScreen, RemoteVerb::Next, nullptr},
    {"verbose", OptionKind::Verbose, RemoteVerb::Next, nullptr},
    {"help", OptionKind::Help, RemoteVerb::Next, nullptr},
    {"version", OptionKind::Version, RemoteVerb::Next, nullptr},
    {"next", OptionKind::Command, RemoteVerb::Next, nullptr},
    {"previous", OptionKind::Command, RemoteVerb::Previous, nullptr},
    {"select", OptionKind::Command, RemoteVerb::Select, "N"},
    {"reload", OptionKind::Command, RemoteVerb::Reload, "N"},
    {"reload-all", OptionKind::Command, RemoteVerb::ReloadAll, nullptr},
    {"pause", OptionKind::Command, RemoteVerb::Pause, "SECONDS"},
    {"resume", OptionKind::Command, RemoteVerb::Resume, nullptr},
    {"reload-settings", OptionKind::Command, RemoteVerb::ReloadSettings, nullptr},
    {"status", OptionKind::Status, RemoteVerb::Next, nullptr},
    {"json", OptionKind::Json, RemoteVerb::Next, nullptr},
    {"screenshot", OptionKind::Screenshot, RemoteVerb::Next, "FILE"},
    {"screen", OptionKind::Screen, RemoteVerb::Next, "N"},
};

// Matches the whole name, so "reload" never catches "reload-all" and shortened names are unknown.
// The pointer leads into the constant table, which is why ParseCommandLine can keep it from one
// argument to the next.
const Option* FindOption(const std::string& name) {
    for (const Option& option : kOptions)
        if (name == option.name) return &option;
    return nullptr;
}

// Decimal digits only, 1 to INT_MAX; -1 for anything else.
int PositiveNumber(const std::string& text) {
    if (text.empty()) return -1;
    // Wider than int, and checked after each digit: the value is at most INT_MAX before it is
    // multiplied by ten, so it cannot overflow however long the text is. "2147483648" fails at its
    // last digit.
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
        if (value > INT_MAX) return -1;
    }
    // "0" and "000" end here as -1; leading zeros are otherwise harmless, "007" gives 7.
    return value >= 1 ? int(value) : -1;
}

// --screen N (already in `result.command.screen`): the command is for
// screen N of a wall (its --select and --reload count that screen's sites),
// --fullscreen switches that screen of the running copy, or --screenshot
// pictures it. "" when it fits, else why not.
std::string ForScreen(CommandLine& result) {
    // Help and version texts are printed whatever screen was named, and a screenshot reads
    // `command.screen` by itself, so neither needs a change.
    if (result.action == CommandLine::Action::Exit || result.action == CommandLine::Action::Screenshot)
        return std::string();
    const RemoteVerb verb = result.command.verb;
    // Decide leaves the action at Run when --fullscreen comes without a command. With a screen
    // named it becomes a message to the running copy: "--fullscreen --screen 2" sends FullScreen
    // for screen 2 and starts nothing.
    if (result.action == CommandLine::Action::Run && result.fullScreen) {
        result.action = CommandLine::Action::Send;
        result.command.verb = RemoteVerb::FullScreen;
    } else if (result.action != CommandLine::Action::Send || verb == RemoteVerb::ReloadAll ||
               verb == RemoteVerb::ReloadSettings) {
        // Reached by a plain start ("--screen 2" alone or with --verbose), by --status, and by the
        // two verbs that concern the whole program, not one screen.
        return "'--screen' goes with '--screenshot', '--next', '--previous', '--select', '--reload', '--pause', "
               "'--resume' or '--fullscreen'";
    }
    return std::string();
}

}  // namespace

// Written by hand, not built from kOptions: an option added to the table must be added here too.
// The same text follows every command line error.
std::string CommandLineUsage(const std::string& programName) {
    return "Usage: " + programName +
           " [--fullscreen] [--verbose]\n"
           "   or: " +
           programName +
           " COMMAND\n"
           "   or: " +
           programName +
           " --status [--json]\n"
           "   or: " +
           programName +
           " --screenshot FILE [--screen N]\n"
           "Keeps several web sites in view, reloaded and cycled.\n"
           "\n"
           "Options:\n"
           "  --fullscreen        start in full screen; a running copy comes to the front\n"
           "                      and switches to full screen\n"
           "  --verbose           log every event of every site, routine loads too\n"
           "  --help              show this help and exit\n"
           "  --version           show the version and build and exit\n"
           "\n"
           "Commands for the running copy (one at a time):\n"
           "  --next              show the next site\n"
           "  --previous          show the previous site\n"
           "  --select N          show site N\n"
           "  --reload N          reload site N\n"
           "  --reload-all        reload every site\n"
           "  --pause SECONDS     pause the cycle for SECONDS seconds\n"
           "  --resume            end the pause now\n"
           "  --reload-settings   read the settings files again and apply them\n"
           "  --status            print every site's state, last good load, next try and\n"
           "                      last failure, one line per site\n"
           "  --json              with --status: print them as JSON\n"
           "  --screenshot FILE   save a PNG picture of what the window shows now\n"
           "  --screen N          before --screenshot, --next, --previous, --select,\n"
           "                      --reload, --pause, --resume or --fullscreen: for screen\n"
           "                      N of a wall (from 1), whose sites --select and --reload\n"
           "                      count from 1 (without it: screen 1; --select and\n"
           "                      --reload count every site)\n"
           "\n"
           "Sites are numbered from 1, in the order of the tabs (the D-Bus methods\n"
           "Select and Reload count from 0). A value follows its option after a space\n"
           "or \"=\": --select 2, --select=2.\n"
           "\n"
           "Exit status: 0 when done; 1 when no copy runs or it could not do the\n"
           "command; 2 for a wrong command line.\n";
}

namespace {

// What the options seen say together.
struct Seen {
    // ParseCommandLine fills this by position. The five flags have one type, so a changed order
    // here would compile and mix up the options without a word.
    bool help, version, status, json, screenshot;
    // The row of the command seen, nullptr when there was none.
    const Option* command;
};

// The one command among --status, --screenshot and the commands for the
// running copy; its name for a message.
std::string SecondCommand(const Seen& seen) {
    // Collected in this fixed order, not as typed: "--next --status" is reported as '--status' and
    // '--next'. Two commands from the table never meet here, since the parsing loop refuses the
    // second at once.
    std::vector<std::string> named;
    if (seen.status) named.push_back("--status");
    if (seen.screenshot) named.push_back("--screenshot");
    if (seen.command) named.push_back("--" + std::string(seen.command->name));
    // "" means no conflict; Decide relies on that.
    if (named.size() < 2) return std::string();
    return "only one command at a time: '" + named[0] + "' and '" + named[1] + "'";
}

// Sets what the program does from what was seen; the reason when the
// options do not go together.
std::string Decide(CommandLine& result, const Seen& seen, const std::string& programName,
                   const std::string& versionText) {
    // The order of the branches is the precedence: help wins over version, and both over
    // combinations refused further down, so "--help --next --status" shows the help. Mistakes
    // found while reading the arguments have been reported before this.
    if (seen.help) {
        result.action = CommandLine::Action::Exit;
        result.output = CommandLineUsage(programName);
    } else if (seen.version) {
        result.action = CommandLine::Action::Exit;
        result.output = versionText + "\n";
    } else if (seen.json && !seen.status) {
        // Asked before the commands are counted, so "--json --next" is told about --json.
        return "'--json' goes with '--status'";
    } else if (!SecondCommand(seen).empty()) {
        return SecondCommand(seen);
    } else if (seen.status) {
        // `fullScreen` is set directly in the result during parsing, which is why each branch for
        // a running copy has to refuse it.
        if (result.fullScreen) return "'--fullscreen' is for starting the program, not with '--status'";
        result.action = CommandLine::Action::Status;
        result.json = seen.json;
    } else if (seen.screenshot) {
        if (result.fullScreen) return "'--fullscreen' is for starting the program, not with '--screenshot'";
        result.action = CommandLine::Action::Screenshot;
    } else if (seen.command) {
        if (result.fullScreen)
            return "'--fullscreen' is for starting the program, not with '--" + std::string(seen.command->name) + "'";
        // The verb and its argument are already in `result.command`; only the action was open.
        result.action = CommandLine::Action::Send;
    }
    // With nothing but --fullscreen or --verbose, or no options, no branch is taken and the action
    // stays Run.
    return std::string();
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args, const std::string& programName,
                             const std::string& versionText) {
    CommandLine result;
    // Builds the error from a fresh CommandLine, so nothing half read into `result` reaches the
    // caller.
    const auto wrong = [&](const std::string& why) {
        CommandLine error;
        error.action = CommandLine::Action::Exit;
        error.exitCode = kCommandLineError;
        error.output = programName + ": " + why + "\n" + CommandLineUsage(programName);
        return error;
    };

    bool help = false;
    bool version = false;
    bool status = false;
    bool json = false;
    bool screenshot = false;
    bool screen = false;
    const Option* command = nullptr;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // After "--" everything is unexpected, even a known option or a second "--". A lone "-"
        // and an empty argument are caught here too, so the code below can count on two
        // characters.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') return wrong("unexpected argument '" + arg + "'");
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // One dash only, such as "-v": there are no short options.
        if (arg.compare(0, 2, "--") != 0) return wrong("unknown option '" + arg + "'");

        // The first "=" divides, so a value may hold more of them: "--screenshot=a=b.png" names
        // the file "a=b.png". For "--select=2" it is at 8, and the name is the 6 characters from 2
        // on.
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const Option* option = FindOption(name);
        if (!option) return wrong("unknown option '--" + name + "'");

        const bool inlineValue = equals != std::string::npos;
        // An empty value counts as well: "--next=" is refused.
        if (!option->valueName && inlineValue) return wrong("option '--" + name + "' takes no value");
        std::string value;
        if (option->valueName) {
            // Without "=", the next argument is taken whatever it looks like, and the index moves
            // past it: "--screenshot --json" saves to a file named "--json".
            if (inlineValue) value = arg.substr(equals + 1);
            else if (i + 1 < args.size()) value = args[++i];
            else return wrong("option '--" + name + "' needs a value (" + option->valueName + ")");
        }

        switch (option->kind) {
            case OptionKind::FullScreen: result.fullScreen = true; break;
            case OptionKind::Verbose: result.verbose = true; break;
            case OptionKind::Help: help = true; break;
            case OptionKind::Version: version = true; break;
            case OptionKind::Status: status = true; break;
            case OptionKind::Json: json = true; break;
            case OptionKind::Screenshot:
                // Only "--screenshot=" or an empty argument gets here; a missing value was refused
                // above.
                if (value.empty()) return wrong("option '--screenshot' needs a file name");
                screenshot = true;
                result.screenshotFile = value;
                break;
            case OptionKind::Screen:
                screen = true;
                // A repeated --screen or --screenshot is no error: the last value stands.
                result.command.screen = PositiveNumber(value);
                if (result.command.screen < 1)
                    return wrong("option '--screen' needs a screen number from 1, not '" + value + "'");
                break;
            case OptionKind::Command: {
                // The same command twice is refused too, as in "--next --next".
                if (command)
                    return wrong("only one command at a time: '--" + std::string(command->name) + "' and '--" + name +
                                 "'");
                command = option;
                result.command.verb = option->verb;
                if (option->valueName) {
                    // The range is not checked against the real number of sites, which is unknown
                    // here.
                    const int number = PositiveNumber(value);
                    if (number < 0) {
                        return wrong("option '--" + name + "' needs " +
                                     (option->verb == RemoteVerb::Pause ? "a number of seconds" : "a site number") +
                                     " from 1, not '" + value + "'");
                    }
                    // The running copy counts sites from 0.
                    result.command.argument = option->verb == RemoteVerb::Pause ? number : number - 1;
                }
                break;
            }
        }
    }

    // The values follow the order of the fields in Seen. Decide must come before ForScreen, which
    // judges by the action it has set.
    std::string problem = Decide(result, {help, version, status, json, screenshot, command}, programName, versionText);
    if (problem.empty() && screen) problem = ForScreen(result);
    if (!problem.empty()) return wrong(problem);
    return result;
}

namespace {

// A time for people, in local time; "none" for 0.
std::string TimeText(int64_t unixSeconds) {
    if (unixSeconds == 0) return "none";
    GDateTime* time = g_date_time_new_from_unix_local(unixSeconds);
    // GLib gives no time for seconds outside its range; the status line then says "none" and the
    // rest is still printed.
    if (!time) return "none";
    gchar* text = g_date_time_format(time, "%Y-%m-%d %H:%M:%S");
    std::string result = text ? text : "none";
    // The formatted text is an allocation of its own, released apart from the time; g_free accepts
    // a null pointer.
    g_free(text);
    g_date_time_unref(time);
    return result;
}

// One line per site, whatever a page calls itself.
std::string OneLine(const std::string& text) {
    // Replaces byte for byte, so the length stays. The cast in the test matters: where char is
    // signed, the bytes of UTF-8 letters are negative and would be turned into spaces.
    std::string line = text;
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
    return line;
}

// A wall's screens, a line each: "Screen 2 (HDMI-2): sites 3, 4". A lone
// screen is told as before there were screens: not at all.
std::string ScreensText(const std::vector<desktop::RemoteScreen>& screens) {
    if (screens.size() < 2) return std::string();
    std::string text;
    for (size_t k = 0; k < screens.size(); ++k) {
        std::string list;
        // Indexes from 0 become the numbers people type: sites 2 and 3 are listed as "3, 4".
        for (int site : screens[k].sites) list += (list.empty() ? "" : ", ") + std::to_string(site + 1);
        const std::string monitor =
            screens[k].monitor.empty() ? "waiting for its monitor" : OneLine(screens[k].monitor);
        text += "Screen " + std::to_string(k + 1) + " (" + monitor + "): sites " + list + "\n";
    }
    return text;
}

}  // namespace

std::string StatusText(const std::vector<desktop::RemoteSite>& sites,
                       const std::vector<desktop::RemoteSiteDetails>& details, bool json, bool screenOn,
                       const std::vector<desktop::RemoteScreen>& screens) {
    // Returns before the screens and `screenOn` are looked at: these two shape the text only.
    if (json) return desktop::StatusJson({{0, sites, details, -1}}, false);
    std::string text = ScreensText(screens);
    // The two lists are matched by index; stopping at the shorter one keeps both reads inside.
    for (size_t i = 0; i < sites.size() && i < details.size(); ++i) {
        const desktop::RemoteSiteDetails& site = details[i];
        text += std::to_string(i + 1) + ". " + OneLine(sites[i].title) + ": " + site.state + "; last good load " +
                TimeText(site.lastGoodLoad) + "; next try " + TimeText(site.nextTry) + "; last failure " +
                (site.lastFailure.empty() ? "none" : OneLine(site.lastFailure)) +
                (site.extras.empty() ? "" : "; " + OneLine(site.extras)) + "\n";
    }
    // Replaces the text, the screens' lines included. It must stay before the next step, which
    // adds its line to "No sites." as well.
    if (sites.empty()) text = "No sites.\n";
    if (!screenOn) text += "Screen: off (scheduled).\n";
    return text;
}

}  // namespace app
