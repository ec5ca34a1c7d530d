// The desktop's openers through wxWidgets: xdg-open for addresses and files,
// a direct exec for programs.
#include "desktop/Shell.h"

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/uri.h>
#include <wx/utils.h>

namespace desktop {

namespace {

class DesktopShellImpl : public Shell {
public:
    void ShellOpen(const wxString& target) override {
        if (target.empty()) return;
        // Mutes wxWidgets' own log messages until the method returns, so a failed launch stays
        // silent.
        wxLogNull quiet;
        const wxString scheme = wxURI(target).GetScheme().Lower();
        // "mailto:a@b" has a scheme and goes to the browser launcher; "/tmp/a.pdf" has none and
        // goes, like "file:" addresses, to the default application.
        if (!scheme.empty() && scheme != "file") wxLaunchDefaultBrowser(target);
        else wxLaunchDefaultApplication(target);
    }
    void OpenWebAddress(const wxString& address) override {
        if (!IsWebAddress(address)) return;
        wxLogNull quiet;
        wxLaunchDefaultBrowser(address);
    }
    void StartProgram(const wxString& path) override {
        wxLogNull quiet;
        // A bare name would be looked up in PATH; an absolute path names exactly one file.
        const wxString full = wxFileName(path).GetAbsolutePath();
        const char* argv[] = {nullptr, nullptr};
        // Owns the bytes argv[0] points to, so it must outlive the wxExecute call.
        const std::string file = full.utf8_string();
        argv[0] = file.c_str();
        wxExecute(argv, wxEXEC_ASYNC | wxEXEC_NOEVENTS);
    }
};

}  // namespace

bool IsWebAddress(const wxString& address) {
    const wxString scheme = wxURI(address).GetScheme().Lower();
    return (scheme == "http" || scheme == "https" || scheme == "ftp") && address.Contains("://");
}

Shell& DesktopShell() {
    // Built on the first call and shared by all callers, who must not delete it.
    static DesktopShellImpl shell;
    return shell;
}

}  // namespace desktop
