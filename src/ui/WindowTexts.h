// The texts the main window shows that follow from a rule, not from a
// widget: the toolbar's captions by key state, the progress hint and the
// tab hint. Pure functions, tested without a display.
#pragma once

#include <wx/string.h>

#include <array>

namespace ui {

// Captions of the menu button and the five browser buttons.
std::array<wxString, 6> ToolCaptions(bool ctrl, bool alt);

// Progress / ProgressMax as a percentage, rounded half to even, at most 100.
int ProgressPercent(int progress, int progressMax);
wxString ProgressHint(int progress, int progressMax);

// What a tab shows of a site's title: at most kTabCaptionLimit characters,
// the last of them "…" when it is cut, so that one long title cannot fill the
// whole strip. The hint and the site health window show it whole.
constexpr size_t kTabCaptionLimit = 30;
wxString TabCaptionText(const wxString& title);

// The hint of a tab: the site's home and what its page shows now.
wxString TabHint(const wxString& homeTitle, const wxString& homeUrl, const wxString& actualTitle,
                 const wxString& actualUrl);
// The hint as shown on screen: each line feed + carriage return pair is one
// line break.
wxString HintForScreen(const wxString& hint);

}  // namespace ui
