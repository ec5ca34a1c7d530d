// The program's settings as one value: the display and automation options and
// the list of sites, each site one value of its own. The settings store reads
// and writes it; the setup dialog edits a copy and hands it back.
#pragma once

#include <wx/string.h>

#include <climits>
#include <optional>
#include <tuple>
#include <vector>

namespace settings {

// How the sites' tabs look and where they sit; the file keeps the number.
// Other numbers read from a file are kept as they are and change nothing.
enum class TabView { Buttons = 0, FlatButtons = 1, TabsTop = 2, TabsBottom = 3, TabsLeft = 4, TabsRight = 5 };
// The progress bar: hidden, above or below the tabs.
enum class ProgressBarPlace { Hidden = 0, Top = 1, Bottom = 2 };
// The address bar: hidden, in the toolbar row, above or below the tabs.
enum class AddressBarPlace { Hidden = 0, ButtonRow = 1, Top = 2, Bottom = 3 };

// One site. A time or zoom that is not set means the program-wide value:
// the cycle interval, the refresh interval when "refresh all" is on, 100 %.
struct Site {
    wxString title;
    wxString address;
    std::optional<int> showSeconds;    // on screen when cycling
    std::optional<int> reloadSeconds;  // between reloads; 0: never
    std::optional<int> zoom;           // percent
    // What a page that was not made for a wall needs (PageExtras.h): a CSS
    // file of the user's, pixels per second of scrolling, headers for the
    // site's own origin ("Name: value | Name: value") and a certificate
    // (PEM file) its host may present. Empty: nothing.
    wxString style{};
    std::optional<int> scroll{};
    wxString headers{};
    wxString certificate{};
    // When the site takes its turn on screen, as sites::Hours reads it
    // ("Mon-Fri 08:00-18:00"); empty: always.
    wxString hours{};
    // The screen that shows it, 0 for the first ([Sites]); screen N + 1 is
    // the group [Screen N + 1].
    int screen = 0;

    bool operator==(const Site& other) const {
        return title == other.title && address == other.address && showSeconds == other.showSeconds &&
               reloadSeconds == other.reloadSeconds && zoom == other.zoom && style == other.style &&
               scroll == other.scroll && headers == other.headers && certificate == other.certificate &&
               hours == other.hours && screen == other.screen;
    }
    bool operator!=(const Site& other) const { return !(*this == other); }
};

// The site a fresh list holds, and what a missing title or address becomes.
inline const wxString kNewSiteTitle = "New";
inline const wxString kBlankAddress = "about:blank";
inline Site NewSite() {
    Site site;
    site.title = kNewSiteTitle;
    site.address = kBlankAddress;
    return site;
}

// The HTTP control: the address and port it listens on (empty: off), the
// bearer token callers send, and the PEM files for HTTPS. The
// administrator's file may set them; a site list fetched from an address may
// not.
struct RemoteKeys {
    wxString listen;
    wxString token;
    wxString certificate;
    wxString key;
};

// The program-wide values; their keys, defaults and types are the table
// kSettingKeys below.
struct Settings {
    // Every value at its default, and the single new site.
    Settings();

    TabView viewMode;
    ProgressBarPlace progressBar;
    AddressBarPlace addressBar;
    bool hintProgressBar;
    bool hintBrowserSelection;
    bool refreshEnabled;
    bool cycleEnabled;
    int refreshInterval;  // seconds
    int cycleInterval;    // seconds
    // Each web process's memory limit in MB; 0 or less leaves it to the engine.
    int webProcessMemoryLimit;
    // Sites beyond this many share web processes (0 or less: no limit).
    int maxWebProcesses;
    // Up to this many sites, in order, share one web process (1 or less: a
    // process per site). Fewer processes, less memory; a crash or the memory
    // limit ends every site in the process.
    int sitesPerWebProcess;
    // Seconds cycling pauses after a person's input in the window (0: never).
    int pauseSeconds;
    // Whether cycling passes by the sites in trouble.
    bool cycleSkipsTroubled;
    // Whether the window fills the screen with the page alone.
    bool fullScreen;
    // A public screen: nothing of the program's setup can be changed or left
    // on screen (normally set in the administrator's file).
    bool locked;
    // The site list (and settings) fetched from an address, how often, and
    // one more authority trusted for that fetch.
    wxString sitesUrl;
    int sitesUrlSeconds;
    wxString sitesUrlCA;
    // Where the health of the sites is written for a monitoring system's
    // collector (Prometheus text format); empty: nowhere.
    wxString metricsFile;
    // Seconds without input in the window after which a site showing another
    // page than its home goes home (0: never).
    int returnHomeSeconds;
    // How every page and the site-list fetch reach the web: "system" (the
    // desktop's proxy), "none", or a proxy's address; and the hosts and
    // networks reached without it, a comma list (PageExtras.h reads both).
    wxString proxy;
    wxString proxyIgnore;
    // When the display sleeps on purpose, as sites::Hours reads it; empty: never.
    wxString screenOffHours;
    // The HTTP control, group [Remote] (its keys are not in the table below,
    // which is [Settings]'s). Read, never written.
    RemoteKeys remote;
    // Never empty once read: no sites at all gives the single new site.
    // The sites of every screen, each naming its screen (Site::screen).
    std::vector<Site> sites{NewSite()};
    // One entry per screen, the first for [Sites]: the monitor it asks for,
    // a connector name or a number from 1 (empty: the default, see
    // desktop::AssignMonitors). Never empty.
    std::vector<wxString> monitors{wxString()};
};

// The group of the settings file that holds screen `screen`'s sites (0:
// "Sites", 1: "Screen 2", ...), and the screen a group name holds (-1 for a
// group that holds none).
wxString ScreenGroup(size_t screen);
int ScreenOfGroup(const wxString& group);
// The sites of screen `screen`, in their order.
std::vector<Site> SitesOfScreen(const Settings& settings, size_t screen);

// How a key of [Settings] is used besides being read: written back with
// the others; written only once it is set (or already in the file), so that
// files without it stay as they are; and whether a site list fetched from
// an address may set it. A key neither written is the administrator's or a
// fleet's, read and never written.
enum KeyUse : unsigned { kWritten = 1, kWrittenOnceSet = 2, kFromSiteList = 4 };

// One key of [Settings]: its name in the file, the value it fills, its
// default, its uses, and for a number the least value taken (less reads as it).
template <typename T>
struct SettingKey {
    const char* name;
    T Settings::*field;
    T fallback;
    unsigned use;
    int least = INT_MIN;
};

// Every key of [Settings], in the order the settings file is written.
inline const auto kSettingKeys = std::make_tuple(
    SettingKey<TabView>{"ViewMode", &Settings::viewMode, TabView::TabsTop, kWritten | kFromSiteList},
    SettingKey<ProgressBarPlace>{"ProgressBar", &Settings::progressBar, ProgressBarPlace::Bottom,
                                 kWritten | kFromSiteList},
    SettingKey<AddressBarPlace>{"AddressBar", &Settings::addressBar, AddressBarPlace::ButtonRow,
                                kWritten | kFromSiteList},
    SettingKey<bool>{"HintProgressBar", &Settings::hintProgressBar, true, kWritten | kFromSiteList},
    SettingKey<bool>{"HintBrowserSelection", &Settings::hintBrowserSelection, true, kWritten | kFromSiteList},
    SettingKey<bool>{"TimerRefreshEnabled", &Settings::refreshEnabled, false, kWritten | kFromSiteList},
    SettingKey<bool>{"TimerCycleEnabled", &Settings::cycleEnabled, false, kWritten | kFromSiteList},
    SettingKey<int>{"TimerRefreshInterval", &Settings::refreshInterval, 120, kWritten | kFromSiteList},
    SettingKey<int>{"TimerCycleInterval", &Settings::cycleInterval, 10, kWritten | kFromSiteList},
    SettingKey<int>{"WebProcessMemoryLimit", &Settings::webProcessMemoryLimit, 1024, kWritten | kFromSiteList},
    SettingKey<int>{"MaxWebProcesses", &Settings::maxWebProcesses, 64, kWritten | kFromSiteList},
    SettingKey<int>{"SitesPerWebProcess", &Settings::sitesPerWebProcess, 1, kWritten | kFromSiteList},
    SettingKey<wxString>{"MetricsFile", &Settings::metricsFile, wxString(), kWrittenOnceSet},
    SettingKey<int>{"PauseSeconds", &Settings::pauseSeconds, 60, kWritten | kFromSiteList},
    SettingKey<bool>{"CycleSkipsTroubled", &Settings::cycleSkipsTroubled, true, kWritten | kFromSiteList},
    SettingKey<bool>{"FullScreen", &Settings::fullScreen, false, kWritten | kFromSiteList},
    SettingKey<bool>{"Locked", &Settings::locked, false, kFromSiteList},
    SettingKey<wxString>{"SitesUrl", &Settings::sitesUrl, wxString(), 0},
    SettingKey<int>{"SitesUrlSeconds", &Settings::sitesUrlSeconds, 300, 0, 10},
    SettingKey<wxString>{"SitesUrlCA", &Settings::sitesUrlCA, wxString(), 0},
    SettingKey<int>{"ReturnHomeSeconds", &Settings::returnHomeSeconds, 0, kFromSiteList, 0},
    // Not from a site list: the list itself is fetched through the proxy.
    SettingKey<wxString>{"Proxy", &Settings::proxy, wxString("system"), kWrittenOnceSet},
    SettingKey<wxString>{"ProxyIgnore", &Settings::proxyIgnore, wxString(), kWrittenOnceSet},
    SettingKey<wxString>{"ScreenOffHours", &Settings::screenOffHours, wxString(), kWrittenOnceSet | kFromSiteList});

// Calls `visit` with each key of kSettingKeys, in order.
template <typename Visit>
void ForEachSettingKey(Visit&& visit) {
    std::apply([&visit](const auto&... key) { (visit(key), ...); }, kSettingKeys);
}

inline Settings::Settings() {
    ForEachSettingKey([this](const auto& key) { this->*key.field = key.fallback; });
}

}  // namespace settings
