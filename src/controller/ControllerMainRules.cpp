// Pure rules of the application controller.
#include "controller/ControllerMainRules.h"

#include <wx/wxcrt.h>

#include <cfenv>
#include <cmath>

namespace rules {

// Works out the controller's captions, hint texts, addresses and automation decisions from plain
// arguments. Nothing is remembered between calls, so whoever calls CountTick owns the counters
// that carry over from one tick to the next. TabHint separates its parts with "\n\r" pairs, and
// HintForScreen turns those pairs into single line feeds for display.
std::array<wxString, 6> ToolCaptions(bool ctrl, bool alt) {
    static const char* const words[6] = {"Menu", "Back", "Forward", "Home", "Refresh", "Stop"};
    std::array<wxString, 6> captions = {"Menu", "Back", "Forward", "Home", "Refresh", "Stop"};
    if (ctrl) {
        captions[3] = "Home all   ";
        captions[4] = "Refresh all";
        captions[5] = "Stop all   ";
    }
    if (alt) {
        for (size_t i = 0; i < captions.size(); ++i) {
            // Only the first match is replaced. The longer Ctrl captions still begin with the
            // plain word, so "Refresh all" becomes "&Refresh all".
            captions[i].Replace(words[i], wxString("&") + words[i], false);
        }
    }
    return captions;
}

int ProgressPercent(int progress, int progressMax) {
    const double ratio = double(progress) / double(progressMax) * 100.0;
    const int previous = std::fegetround();
    // nearbyint follows the thread's current rounding mode, so that mode is set for this one call
    // and then put back. 1 of 8 is 12.5 and gives 12, while 3 of 8 is 37.5 and gives 38.
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(ratio);
    std::fesetround(previous);
    if (rounded >= 100.0) return 100;
    return int(rounded);
}

wxString ProgressHint(int progress, int progressMax) {
    return wxString::Format("Loading...  %d%%", ProgressPercent(progress, progressMax));
}

bool ShouldNameSite(const wxString& siteTitle, const wxString& actualTitle) {
    return siteTitle == "New" && !kit::TrimControls(actualTitle).empty() &&
           !actualTitle.Contains("http:") && !actualTitle.Contains("about:");
}

wxString TabHint(const wxString& homeTitle, const wxString& homeUrl,
                 const wxString& actualTitle, const wxString& actualUrl) {
    const wxString br = "\n\r";
    return br + "Home title: " + homeTitle + br + br + "Home address: " + homeUrl + br + br +
           "Actual title: " + actualTitle + br + br + "Actual address: " + actualUrl;
}

wxString HintForScreen(const wxString& hint) {
    wxString shown = hint;
    shown.Replace("\n\r", "\n");
    return shown;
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
        const wxString name = text.Left(colon).Lower();
        if (text.Mid(colon + 1).StartsWith("//")) return text;
        for (const char* known : opaque) {
            if (name == known) return text;
        }
    }
    return "http://" + text;
}

// Each counter is raised before it is compared, so an interval of 3 is due on the third tick, and
// an interval of 0 or less on each tick. Switching an option off clears its counter, so it starts
// with a full interval when switched on again. Both parts can be due in the same tick.
AutomationDue CountTick(AutomationCounters& counters, const AutomationSettings& settings) {
    AutomationDue due;
    if (settings.refreshEnabled) {
        ++counters.refresh;
        if (counters.refresh >= settings.refreshInterval) {
            due.refresh = true;
            counters.refresh = 0;
        }
    } else {
        counters.refresh = 0;
    }
    if (settings.cycleEnabled) {
        ++counters.cycle;
        if (counters.cycle >= settings.cycleInterval) {
            due.cycle = true;
            counters.cycle = 0;
        }
    } else {
        counters.cycle = 0;
    }
    return due;
}

// Wraps to 0 after the last site. It also gives 0 when there are no sites, so check the count
// before using the result as an index.
int NextSiteIndex(int current, int siteCount) {
    return current < siteCount - 1 ? current + 1 : 0;
}

wxString SetupFingerprint(const kit::StringList& urls, const kit::StringList& titles, int viewMode) {
    return kit::CommaTextWrite(urls) + kit::CommaTextWrite(titles) + wxString::Format("%d", viewMode);
}

}  // namespace rules
