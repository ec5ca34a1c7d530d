// The rules of the running sites that need no window: the naming of a new
// site, addresses as typed, the automation timer's counting, the next site
// to show, the sharing of web processes and when the sites are made anew.
#pragma once

#include "settings/CommaText.h"
#include "settings/Settings.h"

#include <array>
#include <vector>

namespace sites {

// Whether a site still titled "New" takes the page title `actualTitle`.
bool ShouldNameSite(const wxString& siteTitle, const wxString& actualTitle);

// What the address box loads for the text typed into it: the text as typed
// (addresses are case-sensitive), trimmed; an address without a scheme is
// taken as http://, a path as a file. Empty when there is nothing to load.
wxString AddressToLoad(const wxString& typed);

// The automation settings of the whole program.
struct AutomationSettings {
    bool refreshEnabled = false;
    int refreshInterval = 0;
    bool cycleEnabled = false;
    int cycleInterval = 0;
};

int NextSiteIndex(int current, int siteCount);

// A site's own timing, read from the settings; -1 is an empty entry (the
// program-wide value applies).
struct SiteTiming {
    int showSeconds = -1;
    int reloadSeconds = -1;
    // A site in trouble is tried again on its recovery's back-off alone: a
    // short reload interval would hammer a server that is down.
    bool inTrouble = false;
};
// Seconds between reloads of a site; 0: it is never reloaded by the timer.
int ReloadInterval(const AutomationSettings& settings, const SiteTiming& site);
// Seconds a site stays on screen when cycling; 0: no cycling.
int ShowInterval(const AutomationSettings& settings, const SiteTiming& site);

// Counters of the timer with per-site timing: how long the shown site has
// been on screen (its screen starts it again when it shows another site),
// and the seconds since each site's last timed reload.
struct SiteCounters {
    int shownFor = 0;
    std::vector<int> sinceReload;
};
struct SiteTickDue {
    std::vector<size_t> reload;  // sites to reload now
    bool cycle = false;          // time to show the next site
};
// One second of the timer. While `paused`, the shown site stays and its
// reload waits until the pause ends; the other sites reload as usual. A site
// in trouble is not reloaded, and counts afresh once it is out of it.
SiteTickDue CountSiteTick(SiteCounters& counters, const AutomationSettings& settings,
                          const std::vector<SiteTiming>& sites, int current, bool paused);

// The next site to show after `current`: the next one not in trouble when
// `skipTroubled`, or simply the next one when every other site is in trouble.
int NextSiteToShow(int current, const std::vector<bool>& troubled, bool skipTroubled);
// The same among the sites in their hours alone (`inHours`, one per site):
// a site outside them is passed over, and when no other site is in its
// hours the one shown stays.
int NextSiteToShow(int current, const std::vector<bool>& troubled, bool skipTroubled, const std::vector<bool>& inHours);

// The earlier site whose web process site `site` shares, or -1 for a process
// of its own. Sites go into processes in order, `sitesPerProcess` to each (1
// or less: one each); beyond `maxProcesses` processes (0 or less: no limit),
// the groups share the first processes in turn.
int ProcessShareIndex(int site, int sitesPerProcess, int maxProcesses);

// Whether new settings need the browsers made anew: a site added, removed,
// moved, renamed or given another address, another view mode, or sites
// grouped anew into web processes.
bool NeedsRebuild(const settings::Settings& before, const settings::Settings& after);

// A site's address as entered: without a scheme it is a web address
// (http://), a path is a file, as in the address box.
wxString SiteAddress(const wxString& typed);

}  // namespace sites
