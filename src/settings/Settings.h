// The program's settings as one value: the display and automation options and
// the list of sites, each site one value of its own. The settings store reads
// and writes it; the setup dialog edits a copy and hands it back.
#pragma once

#include <wx/string.h>

#include <optional>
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

    bool operator==(const Site& other) const {
        return title == other.title && address == other.address && showSeconds == other.showSeconds &&
               reloadSeconds == other.reloadSeconds && zoom == other.zoom;
    }
    bool operator!=(const Site& other) const { return !(*this == other); }
};

// The site a fresh list holds, and what a missing title or address becomes.
inline const wxString kNewSiteTitle = "New";
inline const wxString kBlankAddress = "about:blank";
inline Site NewSite() { return Site{kNewSiteTitle, kBlankAddress, {}, {}, {}}; }

struct Settings {
    TabView viewMode = TabView::TabsTop;
    ProgressBarPlace progressBar = ProgressBarPlace::Bottom;
    AddressBarPlace addressBar = AddressBarPlace::ButtonRow;
    bool hintProgressBar = true;
    bool hintBrowserSelection = true;
    bool refreshEnabled = false;
    bool cycleEnabled = false;
    int refreshInterval = 120;  // seconds
    int cycleInterval = 10;     // seconds
    // Each web process's memory limit in MB; 0 or less leaves it to the engine.
    int webProcessMemoryLimit = 1024;
    // Sites beyond this many share web processes (0 or less: no limit).
    int maxWebProcesses = 64;
    // Up to this many sites, in order, share one web process (1 or less: a
    // process per site). Fewer processes, less memory; a crash or the memory
    // limit ends every site in the process.
    int sitesPerWebProcess = 1;
    // Seconds cycling pauses after a person's input in the window (0: never).
    int pauseSeconds = 60;
    // Whether cycling passes by the sites in trouble.
    bool cycleSkipsTroubled = true;
    // Whether the window fills the screen with the page alone.
    bool fullScreen = false;
    // A public screen: nothing of the program's setup can be changed or left
    // on screen (normally set in the administrator's file). Read, never written.
    bool locked = false;
    // The site list (and settings) fetched from an address, how often, and
    // one more authority trusted for that fetch. Read, never written.
    wxString sitesUrl;
    int sitesUrlSeconds = 300;
    wxString sitesUrlCA;
    // Where the health of the sites is written for a monitoring system's
    // collector (Prometheus text format); empty: nowhere.
    wxString metricsFile;
    // Seconds without input in the window after which a site showing another
    // page than its home goes home (0: never). Read, never written.
    int returnHomeSeconds = 0;
    // Never empty once read: no sites at all gives the single new site.
    std::vector<Site> sites{NewSite()};
};

}  // namespace settings
