// The About box's texts and rules, free of windows: the notice with its year
// span, the product name's type size, the version caption, the e-mail text,
// the Easter-egg form's addresses and the typed-word rule.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <vector>

namespace ui {

// "Copyright <first>-<current>. " and a three-line disclaimer joined by CR LF.
wxString NoticeText(int firstYear, int currentYear);

// 18 points for a title of at most 10 characters, 14 for a longer one.
int ProductNameFontSize(const wxString& title);

// "Version A.B  Build D" from a file version a.b.c.d held as two double words.
wxString VersionCaption(uint32_t fileVersionMS, uint32_t fileVersionLS);

// <mailbox>+<url app name>@<domain>: the program's name as a sub-address tag.
wxString EmailText(const wxString& mailbox, const wxString& urlAppName, const wxString& domain);

// Names of the maker's other programs whose pages and downloads are published
// under other words. `allNames` replaces the screenshot and download names too.
struct EasterEggOverride {
    wxString urlAppName;  // lower case
    wxString pageName;
    bool allNames;
};
const std::vector<EasterEggOverride>& BuiltInEasterEggOverrides();

struct EasterEggTexts {
    wxString updateUrl;
    wxString downloadCaption;
    std::vector<wxString> lines;  // the nine lines of the address text
};

EasterEggTexts EasterEggInfo(const wxString& urlQuillon, const wxString& urlSoftware, const wxString& urlAppName,
                             const wxString& applicationTitle,
                             const std::vector<EasterEggOverride>& overrides = BuiltInEasterEggOverrides());

// The About box's reading of one typed character. Letters a to z become A to Z
// and are added to `typed`; every other character clears it and asks for the
// About panel back. `key` is changed in place, as it is passed on.
struct EasterEggKeyResult {
    bool reset;         // show the About panel again
    bool lookForPanel;  // `typed` is long enough to name a panel
};
EasterEggKeyResult EasterEggKeyPress(wxUniChar& key, wxString& typed);

// A panel is reached by its name in upper case: the typed word and "PANEL".
bool PanelNameMatches(const wxString& panelName, const wxString& typed);

}  // namespace ui
