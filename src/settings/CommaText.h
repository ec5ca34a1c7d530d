// Text rules shared by the settings store, the setup dialog and the About box:
// the comma-text list format, lenient number reading and the names derived
// from the application title. Pure functions, no windows.
#pragma once

#include <wx/string.h>

#include <vector>

namespace settings {

using StringList = std::vector<wxString>;

// Writes a list as comma text: items quoted (inner quotes doubled) when they
// hold a quote, a comma or a character of code 1..32; a single empty item is "".
wxString CommaTextWrite(const StringList& items);

// Reads comma text back into a list; CommaTextRead(CommaTextWrite(l)) == l for
// every list whose items hold no NUL.
StringList CommaTextRead(const wxString& text);

// Reads a whole number the way the settings store does: leading spaces, an
// optional sign, decimal digits in the 32-bit range or up to eight hexadecimal
// digits behind "$", "x" or "0x". Anything else gives `fallback`.
int StrToIntDef(const wxString& text, int fallback);

// The name of a program's settings (its file, its administrator's file) from
// its title: spaces removed, then the ends trimmed of codes 0..32, then
// apostrophes removed ("It's  Mine " -> "ItsMine").
wxString SettingsName(const wxString& title);

// The same name lower-cased, as the About box and its addresses use it.
wxString UrlAppName(const wxString& title);

// Removes leading and trailing characters of codes 0..32.
wxString TrimControls(const wxString& text);

}  // namespace settings
