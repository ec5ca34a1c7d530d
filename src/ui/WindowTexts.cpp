// The main window's texts by rule.
#include "ui/WindowTexts.h"

#include <cfenv>
#include <cmath>

namespace ui {

// Turns key state, progress and titles into display strings. Ctrl swaps in the longer captions
// first and Alt then marks the mnemonic, so both together give "&Refresh all". Tab hints are built
// with "\n\r" breaks, which HintForScreen reduces to plain line feeds.
std::array<wxString, 6> ToolCaptions(bool ctrl, bool alt) {
    static const char* const words[6] = {"Menu", "Back", "Forward", "Home", "Refresh", "Stop"};
    std::array<wxString, 6> captions = {"Menu", "Back", "Forward", "Home", "Refresh", "Stop"};
    if (ctrl) {
        // Padded with spaces to the 11 characters of "Refresh all".
        captions[3] = "Home all   ";
        captions[4] = "Refresh all";
        captions[5] = "Stop all   ";
    }
    if (alt) {
        for (size_t i = 0; i < captions.size(); ++i) {
            captions[i].Replace(words[i], wxString("&") + words[i], false);
        }
    }
    return captions;
}

int ProgressPercent(int progress, int progressMax) {
    const double ratio = double(progress) / double(progressMax) * 100.0;
    // The rounding mode outlives this call, so it is put back after use. 1 of 8 is 12.5 and gives
    // 12; 3 of 8 is 37.5 and gives 38.
    const int previous = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(ratio);
    std::fesetround(previous);
    if (rounded >= 100.0) return 100;
    return int(rounded);
}

wxString ProgressHint(int progress, int progressMax) {
    return wxString::Format("Loading...  %d%%", ProgressPercent(progress, progressMax));
}

wxString TabCaptionText(const wxString& title) {
    if (title.length() <= kTabCaptionLimit) return title;
    // A 31-character title keeps its first 29 characters plus the ellipsis, 30 in all.
    return title.Left(kTabCaptionLimit - 1) + wxString::FromUTF8("\xE2\x80\xA6");
}

wxString TabHint(const wxString& homeTitle, const wxString& homeUrl, const wxString& actualTitle,
                 const wxString& actualUrl) {
    const wxString br = "\n\r";
    return br + "Home title: " + homeTitle + br + br + "Home address: " + homeUrl + br + br +
           "Actual title: " + actualTitle + br + br + "Actual address: " + actualUrl;
}

wxString HintForScreen(const wxString& hint) {
    wxString shown = hint;
    shown.Replace("\n\r", "\n");
    return shown;
}

}  // namespace ui
