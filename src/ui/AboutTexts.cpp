// The About box's texts and rules.
#include "ui/AboutTexts.h"

namespace ui {

namespace {

// Moves A to Z down the code table by 32, so 'Q' (81) becomes 'q' (113); accented letters and all
// other characters are copied as they stand, whatever the locale.
wxString AsciiLower(const wxString& text) {
    wxString out;
    out.reserve(text.length());
    for (wxUniChar c : text) out += (c >= 'A' && c <= 'Z') ? wxUniChar(c.GetValue() + 32) : c;
    return out;
}

wxString AsciiUpper(const wxString& text) {
    wxString out;
    out.reserve(text.length());
    for (wxUniChar c : text) out += (c >= 'a' && c <= 'z') ? wxUniChar(c.GetValue() - 32) : c;
    return out;
}

}  // namespace

wxString NoticeText(int firstYear, int currentYear) {
    return wxString::Format("Copyright %d-%d. ", firstYear, currentYear) +
           "This software is provided 'as-is', without any express or implied warranty.\r\n"
           "In no event will the author be held liable\r\n"
           "for any damages arising from the use of this software.";
}

int ProductNameFontSize(const wxString& title) { return title.length() <= 10 ? 18 : 14; }

// Each double word holds two 16-bit numbers, the first in its high half: 0x00020005 and 0x0001000A
// give "Version 2.5  Build 10". The third number, here 1, is left out.
wxString VersionCaption(uint32_t fileVersionMS, uint32_t fileVersionLS) {
    return wxString::Format("Version %u.%u  Build %u", fileVersionMS >> 16, fileVersionMS & 0xFFFFu,
                            fileVersionLS & 0xFFFFu);
}

wxString EmailText(const wxString& mailbox, const wxString& urlAppName, const wxString& domain) {
    return mailbox + "+" + urlAppName + "@" + domain;
}

const std::vector<EasterEggOverride>& BuiltInEasterEggOverrides() {
    // None of the maker's other programs publishes under other words yet.
    static const std::vector<EasterEggOverride> table;
    return table;
}

// The lower-case program name serves as page, screenshot and download name unless a row of
// `overrides` replaces it.
EasterEggTexts EasterEggInfo(const wxString& urlQuillon, const wxString& urlSoftware, const wxString& urlAppName,
                             const wxString& applicationTitle, const std::vector<EasterEggOverride>& overrides) {
    const wxString name = AsciiLower(urlAppName);
    wxString pageName = name, screenshotName = name, downloadName = name;
    for (const auto& row : overrides) {
        // Rows are compared as written, so a row with a capital in its name never matches; the
        // first match wins.
        if (row.urlAppName != name) continue;
        pageName = row.pageName;
        // Without `allNames` the new word reaches the .htm address alone, and the .jpg and .zip
        // keep the program's own name.
        if (row.allNames) screenshotName = downloadName = row.pageName;
        break;
    }
    EasterEggTexts info;
    info.updateUrl = urlSoftware + "/download/" + downloadName + ".zip";
    info.downloadCaption = "Click here to download the latest version of " + applicationTitle + ".";
    // `urlQuillon` is joined without a slash and must end in one; `urlSoftware` gets its slash
    // here and must not.
    info.lines = {"", "Information:", urlSoftware + "/" + pageName + ".htm",
                  "", "Screenshot:",  urlQuillon + "images/software_" + screenshotName + ".jpg",
                  "", "Download:",    info.updateUrl};
    return info;
}

EasterEggKeyResult EasterEggKeyPress(wxUniChar& key, wxString& typed) {
    // Raised to upper case before the test below, so one branch serves both cases and the caller
    // gets the changed key back.
    if (key >= 'a' && key <= 'z') key = wxUniChar(key.GetValue() - 32);
    if (key >= 'A' && key <= 'Z') {
        typed += key;
        // The length already counts this letter: U and R give false, L gives true, and so does
        // each further letter until a reset.
        return {false, typed.length() >= 3};
    }
    typed.clear();
    return {true, false};
}

// The whole name must match: "AuthorPanel" equals "AUTHOR" plus "PANEL", but "XAUTHOR" finds
// nothing. `typed` must be in upper case already, as EasterEggKeyPress leaves it.
bool PanelNameMatches(const wxString& panelName, const wxString& typed) {
    return AsciiUpper(panelName) == typed + "PANEL";
}

}  // namespace ui
