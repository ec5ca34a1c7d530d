// The program's log: one line per event a person may want to read later,
// through GLib's structured logging under the domain "tabcarousel" (the
// systemd journal when run as a service, standard error otherwise). Debug
// lines appear only with G_MESSAGES_DEBUG=tabcarousel (or --verbose).
#pragma once

#include <wx/string.h>

namespace platform {

enum class LogLevel { Debug, Info, Warning };

void Log(LogLevel level, const wxString& message);

// Shows the debug lines too (the --verbose option).
void SetVerboseLog(bool verbose);

// The text with the user name and password taken out of every address in it
// (http://user:secret@host/ becomes http://host/): every log line passes here.
wxString WithoutCredentials(const wxString& text);

}  // namespace platform
