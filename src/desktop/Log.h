// The program's log: one line per event a person may want to read later,
// through GLib's structured logging under the domain "tabcarousel" (the
// systemd journal when run as a service, standard error otherwise). Debug
// lines appear only with G_MESSAGES_DEBUG=tabcarousel (or --verbose).
#pragma once

#include <wx/string.h>

namespace desktop {

enum class LogLevel { Debug, Info, Warning };

void Log(LogLevel level, const wxString& message);

// Shows the debug lines too (the --verbose option).
void SetVerboseLog(bool verbose);

// The text with the user name and password taken out of every address in it
// (http://user:secret@host/ becomes http://host/): every log line passes here.
wxString WithoutCredentials(const wxString& text);

// A text a page controls (its address, its title), cut to `limit`
// characters with "…" behind: wherever it is logged, shown or stored, a page
// cannot make a line of megabytes.
constexpr size_t kPageTextLimit = 2000;
// Addresses a site keeps may be longer (dashboards keep their state in them),
// but not without end.
constexpr size_t kAddressLimit = 65536;
wxString Capped(const wxString& text, size_t limit = kPageTextLimit);

// Every line, debug lines too, goes to standard error (GLib would put
// debug and info lines on standard output).
void SendLogToStandardError();

}  // namespace desktop
