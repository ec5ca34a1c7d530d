// Pure rules of the running sites.
#include "sites/SiteRules.h"

#include <algorithm>

#include <wx/wxcrt.h>

#include <cfenv>
#include <cmath>

namespace sites {

// Both titles must agree to it: the site's entry still has to equal kNewSiteTitle, and a page
// title that is blank once trimmed, or that holds "http:" or "about:" anywhere, is turned down.
bool ShouldNameSite(const wxString& siteTitle, const wxString& actualTitle) {
    return siteTitle == settings::kNewSiteTitle && !settings::TrimControls(actualTitle).empty() &&
           !actualTitle.Contains("http:") && !actualTitle.Contains("about:");
}

wxString AddressToLoad(const wxString& typed) {
    wxString text = typed;
    text.Trim(true).Trim(false);
    if (text.empty()) return text;
    if (text.StartsWith("/")) return "file://" + text;
    // A scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
    // "host:8080/..." would read as one, so a scheme must be followed by "//"
    // or be one of those written without it.
    size_t colon = text.find(':');
    bool scheme = colon != wxString::npos && colon > 0 && wxIsalpha(text[0]);
    for (size_t i = 1; scheme && i < colon; ++i) {
        const wxUniChar c = text[i];
        scheme = wxIsalnum(c) || c == '+' || c == '-' || c == '.';
    }
    if (scheme) {
        static const char* const opaque[] = {"about", "data", "javascript", "mailto", "blob", "view-source"};
        // Lowered for the comparison alone; the text goes back with the case it was typed in.
        const wxString name = text.Left(colon).Lower();
        if (text.Mid(colon + 1).StartsWith("//")) return text;
        for (const char* known : opaque) {
            if (name == known) return text;
        }
    }
    return "http://" + text;
}

// The last site wraps round to 0; a current of -1 (none shown) and an empty list also give 0.
int NextSiteIndex(int current, int siteCount) { return current < siteCount - 1 ? current + 1 : 0; }

// A site's own 0 counts as a setting and turns its timed reload off even when refreshing is on for
// the program; only a negative value falls back.
int ReloadInterval(const AutomationSettings& settings, const SiteTiming& site) {
    if (site.reloadSeconds >= 0) return site.reloadSeconds;
    return settings.refreshEnabled ? std::max(settings.refreshInterval, 1) : 0;
}

// Unlike the reload interval, a site's own 0 falls back to the program's value here, which is
// raised to at least 1 second.
int ShowInterval(const AutomationSettings& settings, const SiteTiming& site) {
    if (!settings.cycleEnabled) return 0;
    return site.showSeconds >= 1 ? site.showSeconds : std::max(settings.cycleInterval, 1);
}

SiteTickDue CountSiteTick(SiteCounters& counters, const AutomationSettings& settings,
                          const std::vector<SiteTiming>& sites, int current, bool paused) {
    SiteTickDue due;
    // Keeps the counts already there and starts added sites at 0, so the loop can index by site.
    counters.sinceReload.resize(sites.size(), 0);
    for (size_t i = 0; i < sites.size(); ++i) {
        const int interval = sites[i].inTrouble ? 0 : ReloadInterval(settings, sites[i]);
        if (interval <= 0) {
            counters.sinceReload[i] = 0;
            continue;
        }
        // The count stops at the interval. With 30 seconds, a paused site in view stays at 30
        // however long the pause lasts, and is due on the first tick after it.
        if (counters.sinceReload[i] < interval) ++counters.sinceReload[i];
        if (counters.sinceReload[i] < interval) continue;
        if (paused && int(i) == current) continue;  // waits, due, for the pause to end
        due.reload.push_back(i);
        counters.sinceReload[i] = 0;
    }
    const int show =
        current >= 0 && size_t(current) < sites.size() ? ShowInterval(settings, sites[size_t(current)]) : 0;
    // A pause leaves shownFor as it is, so the site's time on screen goes on from there
    // afterwards.
    if (show <= 0 || paused) return due;
    if (++counters.shownFor >= show) {
        due.cycle = true;
        counters.shownFor = 0;
    }
    return due;
}

int NextSiteToShow(int current, const std::vector<bool>& troubled, bool skipTroubled) {
    const int count = int(troubled.size());
    if (count == 0) return 0;
    const int next = NextSiteIndex(current, count);
    if (!skipTroubled) return next;
    // Takes at most one step per site, so it ends even when all are in trouble. With site 1 of
    // three in trouble and 0 shown, it passes 1 and returns 2.
    for (int step = 0, i = next; step < count; ++step, i = NextSiteIndex(i, count)) {
        if (i != current && !troubled[size_t(i)]) return i;
    }
    // Every other site is in trouble: a site that is fine stays in view;
    // when it is in trouble too, cycling goes on as usual.
    const bool currentFine = current >= 0 && current < count && !troubled[size_t(current)];
    return currentFine ? current : next;
}

// Works on a shortened list and maps the answer back: with sites 0 and 3 in their hours and 1
// shown, places is {0, 1, 3}, here is 1, and the next place, 2, stands for site 3.
int NextSiteToShow(int current, const std::vector<bool>& troubled, bool skipTroubled,
                   const std::vector<bool>& inHours) {
    // The sites in their hours, the one shown among them whatever its hours.
    std::vector<int> places;
    std::vector<bool> placeTroubled;
    int here = -1;
    for (size_t i = 0; i < troubled.size(); ++i) {
        // A site with no entry in inHours counts as within its hours.
        const bool in = i >= inHours.size() || inHours[i];
        if (!in && int(i) != current) continue;
        if (int(i) == current) here = int(places.size());
        places.push_back(int(i));
        placeTroubled.push_back(troubled[i]);
    }
    if (places.empty()) return NextSiteToShow(current, troubled, skipTroubled);
    const int next = places[size_t(NextSiteToShow(here, placeTroubled, skipTroubled))];
    // The one shown outside its hours gives way even to a site in trouble.
    const bool currentOut = current >= 0 && size_t(current) < inHours.size() && !inHours[size_t(current)];
    // The call above returns the current site when it is fine and the others are in trouble;
    // outside its hours it must still leave, so the next place is taken without looking at
    // trouble.
    if (next == current && currentOut && places.size() > 1)
        return places[size_t(NextSiteIndex(here, int(places.size())))];
    return next;
}

// With 3 sites per process and at most 2 processes, site 7 falls in group 2, which wraps to group
// 0, so it shares with site 0; site 3 is first in group 1 and gets -1. The site returned always
// has a process of its own, so sharing never chains.
int ProcessShareIndex(int site, int sitesPerProcess, int maxProcesses) {
    const int perProcess = std::max(sitesPerProcess, 1);
    int group = site / perProcess;
    if (maxProcesses > 0) group %= maxProcesses;
    const int first = group * perProcess;
    return first == site ? -1 : first;
}

bool NeedsRebuild(const settings::Settings& before, const settings::Settings& after) {
    if (before.viewMode != after.viewMode || before.sitesPerWebProcess != after.sitesPerWebProcess ||
        before.sites.size() != after.sites.size())
        return true;
    // Sites are compared by position, which the equal sizes checked above make possible.
    for (size_t i = 0; i < before.sites.size(); ++i) {
        if (before.sites[i].title != after.sites[i].title || before.sites[i].address != after.sites[i].address ||
            before.sites[i].screen != after.sites[i].screen)
            return true;
    }
    return false;
}

// Blank text comes back as typed instead of emptied. An address that already has its scheme passes
// unchanged, so applying this twice does no harm.
wxString SiteAddress(const wxString& typed) {
    const wxString address = AddressToLoad(typed);
    return address.empty() ? typed : address;
}

}  // namespace sites
