// Reading the command line: GNU-style long options, a table of what each one
// does, the first mistake reported with the usage.
#include "app/CommandLine.h"

#include <climits>

namespace app {

namespace {

using desktop::RemoteVerb;

enum class OptionKind { FullScreen, Verbose, Help, Version, Command };

struct Option {
    const char* name;
    OptionKind kind;
    RemoteVerb verb;        // Command
    const char* valueName;   // Command with a value, else nullptr
};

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
};

const Option* FindOption(const std::string& name) {
    for (const Option& option : kOptions)
        if (name == option.name) return &option;
    return nullptr;
}

// Decimal digits only, 1 to INT_MAX; -1 for anything else.
int PositiveNumber(const std::string& text) {
    if (text.empty()) return -1;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
        if (value > INT_MAX) return -1;
    }
    return value >= 1 ? int(value) : -1;
}

}  // namespace

std::string CommandLineUsage(const std::string& programName) {
    return "Usage: " + programName + " [--fullscreen] [--verbose]\n"
           "   or: " + programName + " COMMAND\n"
           "Keeps several web sites in view, reloaded and cycled.\n"
           "\n"
           "Options:\n"
           "  --fullscreen        start in full screen; a running copy comes to the front\n"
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
           "\n"
           "Sites are numbered from 1, in the order of the tabs (the D-Bus methods\n"
           "Select and Reload count from 0). A value follows its option after a space\n"
           "or \"=\": --select 2, --select=2.\n"
           "\n"
           "Exit status: 0 when done; 1 when no copy runs or it could not do the\n"
           "command; 2 for a wrong command line.\n";
}

CommandLine ParseCommandLine(const std::vector<std::string>& args, const std::string& programName,
                              const std::string& versionText) {
    CommandLine result;
    const auto wrong = [&](const std::string& why) {
        CommandLine error;
        error.action = CommandLine::Action::Exit;
        error.exitCode = kCommandLineError;
        error.output = programName + ": " + why + "\n" + CommandLineUsage(programName);
        return error;
    };

    bool help = false;
    bool version = false;
    const Option* command = nullptr;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-')
            return wrong("unexpected argument '" + arg + "'");
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg.compare(0, 2, "--") != 0) return wrong("unknown option '" + arg + "'");

        const size_t equals = arg.find('=');
        const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const Option* option = FindOption(name);
        if (!option) return wrong("unknown option '--" + name + "'");

        const bool inlineValue = equals != std::string::npos;
        if (!option->valueName && inlineValue) return wrong("option '--" + name + "' takes no value");
        std::string value;
        if (option->valueName) {
            if (inlineValue) value = arg.substr(equals + 1);
            else if (i + 1 < args.size()) value = args[++i];
            else return wrong("option '--" + name + "' needs a value (" + option->valueName + ")");
        }

        switch (option->kind) {
            case OptionKind::FullScreen: result.fullScreen = true; break;
            case OptionKind::Verbose: result.verbose = true; break;
            case OptionKind::Help: help = true; break;
            case OptionKind::Version: version = true; break;
            case OptionKind::Command: {
                if (command)
                    return wrong("only one command at a time: '--" + std::string(command->name) + "' and '--" +
                                 name + "'");
                command = option;
                result.command.verb = option->verb;
                if (option->valueName) {
                    const int number = PositiveNumber(value);
                    if (number < 0) {
                        return wrong("option '--" + name + "' needs " +
                                     (option->verb == RemoteVerb::Pause ? "a number of seconds"
                                                                         : "a site number") +
                                     " from 1, not '" + value + "'");
                    }
                    // The running copy counts sites from 0.
                    result.command.argument = option->verb == RemoteVerb::Pause ? number : number - 1;
                }
                break;
            }
        }
    }

    if (help) {
        result.action = CommandLine::Action::Exit;
        result.output = CommandLineUsage(programName);
    } else if (version) {
        result.action = CommandLine::Action::Exit;
        result.output = versionText + "\n";
    } else if (command) {
        if (result.fullScreen)
            return wrong("'--fullscreen' is for starting the program, not with '--" + std::string(command->name) + "'");
        result.action = CommandLine::Action::Send;
    }
    return result;
}

}  // namespace app
