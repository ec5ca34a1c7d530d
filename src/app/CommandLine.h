// The program's command line: how to start (full screen, verbose log), the
// help and version texts, or one command for the running copy. Reading only:
// the caller prints and exits as the result says.
#pragma once

#include "desktop/ControlBus.h"

#include <string>
#include <vector>

namespace app {

struct CommandLine {
    enum class Action {
        Run,         // start the program (or bring the running one to the front)
        Exit,        // print `output` (exit code 0: standard output, else standard error) and exit
        Send,        // send `command` to the running copy and exit with SendRemoteCommand's code
        Status,      // read the running copy's sites and their health, print StatusText (as JSON with `json`)
        Screenshot,  // save the running copy's picture of `command.screen` (0: 1) to `screenshotFile`
    };
    Action action = Action::Run;
    bool fullScreen = false;
    bool verbose = false;
    bool json = false;               // Status
    std::string screenshotFile;      // Screenshot
    desktop::RemoteCommand command;  // Send; site indexes count from 0 here, screens from 1
    int exitCode = 0;                // Exit: 0 after --help and --version, 2 for a wrong command line
    std::string output;              // Exit: the text to print, ending in a new line
};

// Exit code of a wrong command line.
constexpr int kCommandLineError = 2;

// `args` are the arguments after the program's name. Long options only, each
// value either after "=" or as the next argument; "--" ends the options; no
// other arguments are taken. Sites are numbered from 1 on the command line.
// --version prints `versionText` as it is (name, version and build).
CommandLine ParseCommandLine(const std::vector<std::string>& args, const std::string& programName,
                             const std::string& versionText);

// The --help text.
std::string CommandLineUsage(const std::string& programName);

// What --status prints: a line per site, "1. News: loaded; last good load
// 2024-05-02 12:03:00; next try none; last failure none", times in local time;
// or with `json` one JSON array of objects (site, title, address, state,
// lastGoodLoad, failures, nextTry, lastFailure; times in Unix seconds, null
// for never and none; "screen" from 1 when told). Ends in a new line. A
// display off on purpose (not `screenOn`) is a last line of the text,
// "Screen: off (scheduled).". With more than one of `screens`, the text
// starts with a line per screen: its monitor and its sites.
std::string StatusText(const std::vector<desktop::RemoteSite>& sites,
                       const std::vector<desktop::RemoteSiteDetails>& details, bool json, bool screenOn = true,
                       const std::vector<desktop::RemoteScreen>& screens = {});

}  // namespace app
