// The application controller's rules that need no window: tool-button
// captions by key state, the progress percentage and hints, the naming of a
// new site, the automation timer's counting and the setup fingerprint.
#pragma once

#include "kit/KitStrings.h"

#include <array>

namespace rules {

// Captions of tbMenu, tbBack, tbForward, tbHome, tbRefresh, tbStop.
std::array<wxString, 6> ToolCaptions(bool ctrl, bool alt);

// Progress / ProgressMax as a percentage, rounded half to even, at most 100.
int ProgressPercent(int progress, int progressMax);
wxString ProgressHint(int progress, int progressMax);

// Whether a site still titled "New" takes the page title `actualTitle`.
bool ShouldNameSite(const wxString& siteTitle, const wxString& actualTitle);

wxString TabHint(const wxString& homeTitle, const wxString& homeUrl,
                 const wxString& actualTitle, const wxString& actualUrl);
// The hint as shown on screen: each line feed + carriage return pair is one
// line break.
wxString HintForScreen(const wxString& hint);

// What the address box loads for the text typed into it: the text as typed
// (addresses are case-sensitive), trimmed; an address without a scheme is
// taken as http://, a path as a file. Empty when there is nothing to load.
wxString AddressToLoad(const wxString& typed);

// The automation timer's two counters and what one tick decides.
struct AutomationCounters {
    int refresh = 0;
    int cycle = 0;
};
struct AutomationSettings {
    bool refreshEnabled = false;
    int refreshInterval = 0;
    bool cycleEnabled = false;
    int cycleInterval = 0;
};
struct AutomationDue {
    bool refresh = false;
    bool cycle = false;
};
AutomationDue CountTick(AutomationCounters& counters, const AutomationSettings& settings);

int NextSiteIndex(int current, int siteCount);

// Sites and view mode as one text: a rebuild is due when it changes.
wxString SetupFingerprint(const kit::StringList& urls, const kit::StringList& titles, int viewMode);

}  // namespace rules
