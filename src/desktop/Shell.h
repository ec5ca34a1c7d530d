// Hands addresses and programs to the desktop: the default web browser or
// mail program for an address, the sibling program started directly. Never
// through a shell command line. An interface, so tests can watch the calls.
#pragma once

#include <wx/string.h>

namespace desktop {

class Shell {
public:
    virtual ~Shell() = default;
    // Any target the desktop opens: web and mailto: addresses in their
    // default programs, files in theirs. Failures are silent.
    virtual void ShellOpen(const wxString& target) = 0;
    // A web page only (http, https, ftp); anything else is ignored silently.
    virtual void OpenWebAddress(const wxString& address) = 0;
    // Starts a program file directly, with no arguments; failures are silent.
    virtual void StartProgram(const wxString& path) = 0;
};

// The desktop's own openers.
Shell& DesktopShell();

bool IsWebAddress(const wxString& address);

}  // namespace desktop
