// The program block: one instance per executable, the application title, the
// application built and run, freed when its windows have closed.
#include "app/Application.h"
#include "app/Screen.h"
#include "desktop/Application.h"
#include "app/CommandLine.h"
#include "ui/AboutBox.h"
#include "ui/DesktopIdentity.h"
#include "ui/Ending.h"
#include "desktop/Log.h"
#include "desktop/ServiceNotifier.h"
#include "ui/Messages.h"
#include "desktop/ControlBus.h"
#include "desktop/Shell.h"
#include "desktop/SingleInstance.h"
#include "web/Browser.h"
#include "ui/MainWindow.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/log.h>
#include <wx/timer.h>

#include <pthread.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <memory>

namespace {

wxString CurrentErrorMessage() {
    try {
        throw;
    } catch (const desktop::UserError& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return wxString::FromUTF8(e.what());
    } catch (...) {
        return "Unknown error";
    }
}

// A signal that comes before the program can end in order waits: the end
// signals are held back from the first moment of the process and let through
// once the program takes them (see InstallEndSignals in OnInit).
sigset_t EndSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&signals, signal);
    return signals;
}

const bool g_endSignalsHeld = [] {
    const sigset_t held = EndSignals();
    return pthread_sigmask(SIG_BLOCK, &held, nullptr) == 0;
}();

// How this copy was started (set by main before the application runs).
app::CommandLine g_commandLine;

// "Tab Carousel 1.1.0 (build 350)" from the file version 1.1.0.350.
std::string VersionText() {
    const std::string version = TC_FILE_VERSION;
    const size_t lastDot = version.rfind('.');
    if (lastDot == std::string::npos) return "Tab Carousel " + version;
    return "Tab Carousel " + version.substr(0, lastDot) + " (build " + version.substr(lastDot + 1) + ")";
}

// Whether a person started this copy from a desktop's launcher (a menu, a
// dock, a file manager): then someone is there to read a box. A service, a
// kiosk session or a script sets none of these.
// Read before the toolkit starts: it takes the startup notification's
// variables out of the environment.
bool StartedFromDesktop() {
    for (const char* name : {"GIO_LAUNCHED_DESKTOP_FILE", "DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}
const bool g_startedFromDesktop = StartedFromDesktop();

// The toolkit's own messages go to the program's log: a box of the toolkit's
// would wait for a person nobody may be there to be.
class LogTarget : public wxLog {
protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& text) override {
        desktop::Log(level <= wxLOG_Warning ? desktop::LogLevel::Warning : desktop::LogLevel::Debug, text);
    }
};

void ReleaseEndSignals() {
    const sigset_t held = EndSignals();
    pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
}

}  // namespace

class TabCarouselApp : public wxApp {
public:
    bool OnInit() override {
        // Assertions are for developers; a user never sees the library's own boxes.
        wxSetAssertHandler(nullptr);
        m_instance = std::make_unique<desktop::SingleInstance>();
        if (!m_instance->Acquire()) {
            m_instance->ActivateRunning();
            if (g_commandLine.fullScreen) {
                std::string message;
                if (desktop::SendRemoteCommand(TC_APP_ID, {desktop::RemoteVerb::FullScreen, 0}, message) != 0)
                    desktop::Log(desktop::LogLevel::Warning,
                                 "The running copy was not switched to full screen: " + wxString::FromUTF8(message));
            }
            m_instance.reset();
            return true;  // OnRun ends at once with exit code 0
        }
        // Signals are taken from the first moment on; until the main loop
        // runs, they end the program as soon as it can end in order.
        ui::InstallEndSignals([this](int signal) { EndOnSignal(signal); });
        ReleaseEndSignals();
        // Before the main loop: its watchdog notices come from the main loop
        // alone, so a loop that is stuck stops them.
        m_notifier = std::make_unique<desktop::ServiceNotifier>();
        SetAppName("tabcarousel");
        ui::SetDesktopIdentity("tabcarousel");
        SetAppDisplayName("Tab Carousel");
        desktop::SetApplicationTitle("Tab Carousel");
        SetExitOnFrameDelete(false);
        // The log owns its target from here on.
        delete wxLog::SetActiveTarget(new LogTarget);  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks)
        web::PrepareBrowserEngine();

        desktop::Log(desktop::LogLevel::Info, "Started " + wxString::FromUTF8(VersionText()) + ".");
        try {
            app::Services services;
            services.browsers = web::WebKitBrowserFactory();
            services.shell = &desktop::DesktopShell();
            services.messages = &ui::DesktopMessages();
            services.fileExists = [](const wxString& name) { return wxFileName::FileExists(name); };
            services.setMemoryLimit = web::SetWebProcessMemoryLimit;
            services.setProxy = web::SetNetworkProxy;
            services.remoteBusName = TC_APP_ID;
            services.fullScreen = g_commandLine.fullScreen;
            services.onStatus = [this](const std::string& status) { m_notifier->Status(status); };
            services.sessionServices = true;
            m_app = std::make_unique<app::Application>(services);
        } catch (...) {
            ApplicationError(CurrentErrorMessage());
            for (wxWindow* window : wxTopLevelWindows) window->Destroy();
            return true;
        }

        SetTopWindow(&m_app->GetScreen(0).Window());
        for (size_t i = 0; i < m_app->ScreenCount(); ++i)
            ui::SetWindowClass(&m_app->GetScreen(i).Window(), "tabcarousel");
        m_instance->Listen([this] { BringToFront(); });
        return true;
    }

    int OnRun() override {
        if (!m_app) return m_exitCode;
        if (!ui::EndRequested()) {
            m_app->ShowScreens();
            m_notifier->Ready();
            const wxString notice = m_app->StartNotice();
            if (!notice.empty() && g_startedFromDesktop && !m_app->Locked()) {
                CallAfter([notice] { ui::DesktopMessages().Plain(notice); });
            }
            wxApp::OnRun();
        }
        m_loopEnded = true;
        m_notifier->Stopping();
        try {
            m_app->Close();
        } catch (...) {
            // Saving failed: the old settings file is intact. A person who
            // closed the window reads why; a program ended from outside only
            // logs it, for nobody is there to press OK.
            // (The settings store has logged its own failure.)
            const wxString message = CurrentErrorMessage();
            if (ui::EndRequested() || m_app->Locked()) m_exitCode = 1;
            else ApplicationError(message);
        }
        if (m_endTimer) m_endTimer->Stop();
        m_app.reset();  // its windows with it
        m_instance.reset();
        return m_exitCode;
    }

    int OnExit() override {
        wxApp::OnExit();
        return m_exitCode;
    }

    int FilterEvent(wxEvent& event) override { return m_app ? m_app->FilterEvent(event) : -1; }

    bool OnExceptionInMainLoop() override {
        // A locked screen has nobody to press OK: the log alone.
        const wxString text = desktop::ErrorReportText(CurrentErrorMessage());
        if (m_app && m_app->Locked()) desktop::Log(desktop::LogLevel::Warning, text);
        else ui::DesktopMessages().Error(text);
        return true;
    }

private:
    // An error that escapes building or freeing the application ends the program.
    void ApplicationError(const wxString& message) {
        wxMessageBox(desktop::ErrorReportText(message), "Application Error", wxOK | wxICON_ERROR);
        m_exitCode = 1;
    }

    void BringToFront() {
        if (!m_app) return;
        for (size_t i = 0; i < m_app->ScreenCount(); ++i) {
            if (m_app->GetScreen(i).Waiting()) continue;  // its monitor is not there
            ui::MainWindow& window = m_app->GetScreen(i).Window();
            if (window.IsIconized()) window.Iconize(false);
            window.Show();
            window.Raise();
        }
    }

    // A logout, a service manager or Ctrl+C in the terminal: close as Exit
    // does, from whatever state the program is in. Modal windows and menus
    // are closed first; the main loop is told to end only once their own
    // loops have unwound, for an end asked from inside them would end theirs.
    void EndOnSignal(int signal) {
        if (m_app) m_app->SetEndCause("signal " + SignalName(signal));
        else desktop::Log(desktop::LogLevel::Info, wxString::Format("Ending on signal %s.", SignalName(signal)));
        if (!m_endTimer) {
            m_endTimer = std::make_unique<wxTimer>();
            m_endTimer->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { EndStep(); });
        }
        EndStep();
        if (!m_loopEnded) m_endTimer->Start(50);
    }

    void EndStep() {
        bool busy = ui::AboutBoxOpen();
        ui::CloseAboutBox();
        busy = ui::EndModalStates() || busy;
        if (busy || m_exitAsked || m_loopEnded || !m_app) return;
        m_exitAsked = true;
        const wxString cause = m_app->EndCause();
        m_app->End();
        m_app->SetEndCause(cause);
    }

    static wxString SignalName(int signal) {
        switch (signal) {
            case SIGTERM: return "SIGTERM";
            case SIGINT: return "SIGINT";
            case SIGHUP: return "SIGHUP";
            default: return wxString::Format("%d", signal);
        }
    }

    std::unique_ptr<desktop::SingleInstance> m_instance;
    std::unique_ptr<desktop::ServiceNotifier> m_notifier;
    std::unique_ptr<app::Application> m_app;
    std::unique_ptr<wxTimer> m_endTimer;
    bool m_exitAsked = false;
    bool m_loopEnded = false;
    int m_exitCode = 0;
};

wxIMPLEMENT_APP_NO_MAIN(TabCarouselApp);

// The command line is read before the window system starts: --help,
// --version and the commands for a running copy need no display.
int main(int argc, char** argv) {
    desktop::SendLogToStandardError();
    std::vector<std::string> args(argv + 1, argv + argc);
    g_commandLine = app::ParseCommandLine(args, "tabcarousel", VersionText());
    switch (g_commandLine.action) {
        case app::CommandLine::Action::Exit:
            std::fputs(g_commandLine.output.c_str(), g_commandLine.exitCode == 0 ? stdout : stderr);
            return g_commandLine.exitCode;
        case app::CommandLine::Action::Send: {
            std::string message;
            const int code = desktop::SendRemoteCommand(TC_APP_ID, g_commandLine.command, message);
            if (code != 0) std::fprintf(stderr, "tabcarousel: %s\n", message.c_str());
            return code;
        }
        case app::CommandLine::Action::Status: {
            std::vector<desktop::RemoteSite> sites;
            std::vector<desktop::RemoteSiteDetails> details;
            std::vector<desktop::RemoteScreen> screens;
            std::string message;
            bool screenOn = true;
            const int code = desktop::ReadRemoteStatus(TC_APP_ID, sites, details, message, &screenOn, &screens);
            if (code != 0) std::fprintf(stderr, "tabcarousel: %s\n", message.c_str());
            else std::fputs(app::StatusText(sites, details, g_commandLine.json, screenOn, screens).c_str(), stdout);
            return code;
        }
        case app::CommandLine::Action::Screenshot: {
            std::string message;
            const int code = desktop::SaveRemoteScreenshot(TC_APP_ID, std::max(1, g_commandLine.command.screen),
                                                           g_commandLine.screenshotFile, message);
            if (code != 0) std::fprintf(stderr, "tabcarousel: %s\n", message.c_str());
            return code;
        }
        case app::CommandLine::Action::Run: break;
    }
    desktop::SetVerboseLog(g_commandLine.verbose);
    // The toolkit sees no options of ours: it would refuse what it does not know.
    int toolkitArgc = 1;
    return wxEntry(toolkitArgc, argv);
}
