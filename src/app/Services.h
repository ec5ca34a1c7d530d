// What the application reaches the world through: the program block passes
// the real ones, tests pass fakes.
#pragma once

#include "desktop/Clock.h"
#include "desktop/MonitorChoice.h"
#include "web/Browser.h"

#include <wx/string.h>
#include <wx/timer.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace desktop {
class Shell;
}  // namespace desktop
namespace ui {
class Messages;
}  // namespace ui

namespace app {

struct Services {
    web::BrowserFactory browsers;
    desktop::Shell* shell = nullptr;
    ui::Messages* messages = nullptr;
    // Whether a file exists (the sibling program's presence).
    std::function<bool(const wxString&)> fileExists;
    // The steady clock and the wall clock; the real ones unless given.
    desktop::Clock clock;
    // How long a page may stay unresponsive before its process is ended, and
    // how often every page is asked whether it still answers.
    int64_t hungLimit = 30 * 1000;
    int probeInterval = 10 * 1000;
    // Gives the engine the web processes' memory limit (MB) before the first browser.
    std::function<void(int megabytes)> setMemoryLimit;
    // Gives the engine the proxy every page goes through, at the start and
    // whenever the settings change it.
    std::function<void(const web::NetworkProxy& proxy)> setProxy;
    // How many first loads may run at once when the sites are made; each
    // starts a web process. The shown site goes first and alone, the others
    // follow one per turn of the event loop. Twenty at once loaded twenty
    // sites in about two thirds of the time six at once took.
    int concurrentFirstLoads = 20;
    // The session-bus name outside control answers on; empty: no outside control.
    std::string remoteBusName;
    // Started with --fullscreen: full screen whatever the settings say.
    bool fullScreen = false;
    // Makes the timers, each named by its purpose ("tick", "first loads",
    // "pointer"); plain timers when empty.
    std::function<std::unique_ptr<wxTimer>(const wxString& purpose)> makeTimer;
    // A line on how the sites fare, every tick ("3 sites, 2 loaded, 1
    // unreachable"), for the service manager.
    std::function<void(const std::string& status)> onStatus;
    // A tick later than this after the one before (ms; 0: never) means the
    // program or the machine was stopped meanwhile: see Application::Tick.
    int64_t tickGap = 5 * 1000;
    // The session's screen saver held off in full screen, and logind's sleep
    // and resume heard; tests leave both off.
    bool sessionServices = false;
    // The desktop's monitors, asked again whenever Application::MonitorsChanged
    // is called; GDK's, watched for monitors that come and go, when empty.
    std::function<std::vector<desktop::MonitorInfo>()> monitors;
};

}  // namespace app
