// The application controller: one tab and one live browser per site, the
// toolbar and menu commands, page progress and hints, the automation timer
// and the keyboard. It wires every event of the main window to its methods.
#pragma once

#include "controller/ControllerMainRules.h"
#include "controller/ControllerRegistry.h"
#include "controller/ControllerShortcuts.h"
#include "controller/ControllerSiteHealth.h"
#include "kit/KitControllerCustomMain.h"
#include "platform/Log.h"
#include "platform/Messages.h"
#include "platform/RemoteControl.h"
#include "platform/WindowKeys.h"
#include "view/ViewHealth.h"
#include "view/ViewMain.h"
#include "platform/WebBrowser.h"

#include <wx/timer.h>

#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class wxCommandEvent;
class wxEvent;
class wxKeyEvent;

namespace controller {

// What the controller reaches the world through; tests pass fakes.
struct TCMainServices {
    platform::BrowserFactory browsers;
    platform::TShell* shell = nullptr;
    platform::TMessages* messages = nullptr;
    // Whether a file exists (the sibling program's presence).
    std::function<bool(const wxString&)> fileExists;
    // A steady clock in milliseconds for the sites' recovery; a real one when empty.
    std::function<int64_t()> milliseconds;
    // How long a page may stay unresponsive before its process is ended, and
    // how often every page is asked whether it still answers.
    int64_t hungLimit = 30 * 1000;
    int probeInterval = 10 * 1000;
    // Gives the engine the web processes' memory limit (MB) before the first browser.
    std::function<void(int megabytes)> setMemoryLimit;
    // How many first loads may run at once when the browser set is built;
    // each starts a web process. The shown site goes first and alone, the
    // others follow one per turn of the event loop. Twenty at once loaded
    // twenty sites in about two thirds of the time six at once took.
    int concurrentFirstLoads = 20;
    // The session-bus name outside control answers on; empty: no outside control.
    std::string remoteBusName;
    // Started with --fullscreen: full screen whatever the settings say.
    bool fullScreen = false;
    // Makes the controller's timers, each named by its purpose ("automation",
    // "recovery", "probe", "first loads", "pointer", "health window"); plain
    // timers when empty.
    std::function<std::unique_ptr<wxTimer>(const wxString& purpose)> makeTimer;
    // The wall clock, for the times people read; the real one when empty.
    std::function<std::time_t()> wallClock;
};

class TCMain : public kit::TCCustomMain<view::TfrmMain, TCRegistry>, public platform::TRemoteTarget {
public:
    explicit TCMain(const TCMainServices& services);
    ~TCMain() override;

    TCRegistry::SaveResult Close() override;

    // The application-wide hook every event passes first; returns -1 to let
    // the event go on as usual (the wxApp::FilterEvent convention).
    int ApplicationMessage(wxEvent& event);

    // Handlers and operations, public so that tests can drive them directly.
    void ApplyDisplaySettings();
    void BuildBrowsers();
    void TabChange();
    void SelectSite(int index);
    int CurrentSiteIndex() const;

    // The commands by name; the values are the tags the toolbar buttons and
    // the menu items carry.
    enum class BrowserCommand { Back = 1, Forward = 2, Home = 3, Refresh = 4, Stop = 5 };
    enum class SiteCommand { AddSite = 1, RemoveSite = 2, UpdateHome = 3, UpdateTitle = 4, OpenInBrowser = 5,
                             CopyUrl = 6 };
    enum class Scope { ThisSite, AllSites };
    void RunBrowserCommand(BrowserCommand command, Scope scope);
    void RunSiteCommand(SiteCommand command);

    // The edges where tags come in: a tool button acts on all sites while
    // Ctrl is held, the All menu always.
    void BrowserButtonClick(int tag);
    void AllSitesMenuClick(int tag);
    void TabMenuPopup();
    void TabMenuClick(int tag);
    void SetSiteTitle(const wxString& title);
    void AddressKeyPress(int key);
    void ExitMenuClick();
    // Opens the setup dialog on its Sites page or its Display page.
    void SetupMenuClick(bool sitesPage);

    void BrowserProgressChange(platform::TWebBrowser* sender, int progress, int progressMax);
    void TabMouseMove(int x, int y);
    void AutomationTimerTick();
    void FormKeyChange(bool ctrl, bool alt);
    // A site's page crashed, hung, failed to load or loaded: recovery.
    void BrowserHealthChange(platform::TWebBrowser* sender, platform::TWebBrowser::THealth event);
    // Makes the reloads that are due and ends pages hung for too long.
    void RecoveryTimerTick();
    // Asks every page whether it still answers.
    void ProbeTimerTick();
    // Starts the first loads still waiting, as far as the limit allows.
    void FirstLoadTimerTick();

    // The health of each site's page, for the window and outside control.
    const controller::TSiteHealth& SiteHealth(int index) const { return m_health.at(size_t(index)); }

    // The timer rule: on exactly when either automation is enabled, a site
    // reloads on its own interval, or cycling is paused.
    void ApplyTimerRule();

    // A person's input in the window or a page: cycling pauses for the
    // configured time, every further input starts the wait again.
    void UserInput();
    bool Paused() const;

    // Control from outside (and the command line through it).
    void Next() override;
    void Previous() override;
    bool Select(int index) override;
    bool Reload(int index) override;
    void ReloadAll() override;
    void Pause(int seconds) override;
    void Resume() override;
    std::vector<platform::TRemoteSite> Sites() const override;
    int Current() const override;
    std::vector<platform::TRemoteSiteHealth> Health() const override;

    // Full screen on or off (F11, the main menu); the choice is kept.
    void FullScreenMenuClick();

    // The program's keys, wherever the focus is in the main window, a page
    // included (ControllerKeys.cpp); true when the key was one of them.
    bool ShortcutKey(const rules::KeyPress& key);
    // A site's zoom in percent, as kept in the settings (100 when not set).
    int SiteZoom(int index) const;

    // Opens the site health window (or brings it to the front); it updates
    // every second while open.
    void SiteHealthMenuClick();

    // Why the program ends, for the log: set by whoever asks it to end.
    void SetEndCause(const wxString& cause) { m_endCause = cause; }
    const wxString& EndCause() const { return m_endCause; }

    // Control from outside: home, full screen, the pause left, health with its plan.
    bool Home(int index) override;
    void HomeAll() override;
    void ReloadSettings() override;
    bool FullScreen() const override;
    void SetFullScreen(bool fullScreen) override;
    uint32_t PausedSeconds() const override;
    std::vector<platform::TRemoteSiteDetails> HealthDetails() const override;

private:
    void WireEvents();
    // The first loads: whether a site still waits for its turn; starting it
    // now, out of turn; and a navigation that replaces a waiting turn.
    bool WaitingForFirstLoad(size_t index) const;
    // Where a site's Home leads: its address, read as the address box reads one.
    wxString HomeAddress(size_t index);
    void StartFirstLoadNow(size_t index, const wxString& address);
    void NavigateSite(size_t index, const wxString& address);
    // Writes the settings now, after a change made on screen.
    void SaveSettings();
    static void LogSaved(TCRegistry::SaveResult result);
    void WireKeys();
    void ZoomShownSite(int direction);
    // The tab hint again, for the tab under the pointer now: a hint whose
    // text is no longer true is replaced, one over no tab goes.
    void RefreshTabHint();
    void OnKeyEvent(wxKeyEvent& event);
    platform::TWebBrowser& Browser(int index) { return *m_browsers.at(size_t(index)); }
    platform::TTabControl& Tabs() const { return frmMain->Tabs(); }
    static void ProcessPendingMessages();
    int IndexOf(const platform::TWebBrowser* browser) const;
    int64_t Now() const;
    std::time_t WallNow() const;
    std::unique_ptr<wxTimer> MakeTimer(const wxString& purpose) const;
    std::vector<rules::SiteTiming> SiteTimings() const;
    void ApplyZoom();
    void ShowPauseState();
    // Outside control waits while the program is in a state of its own
    // (setup dialog open, browser set being built).
    void RefuseWhileBusy() const;
    void UpdateHealthWindow();
    void ApplyFullScreen(bool fullScreen);
    // In full screen the pointer hides after a while without movement.
    void PointerMoved();
    // The input handler of the pages: input pauses cycling, F11 toggles full screen.
    bool PageInput(int functionKey);
    void LogSite(int index, platform::LogLevel level, const wxString& text) const;
    void UpdateRecovery(int index);

    TCMainServices m_services;
    std::vector<std::unique_ptr<platform::TWebBrowser>> m_browsers;  // BrowserList
    std::unique_ptr<wxTimer> m_timer;                                 // AutomationTimer
    std::vector<controller::TSiteHealth> m_health;                   // one per browser
    std::unique_ptr<wxTimer> m_recoveryTimer;                         // runs while a site recovers
    std::unique_ptr<wxTimer> m_probeTimer;                            // asks the pages now and then
    std::unique_ptr<wxTimer> m_firstLoadTimer;                        // runs while first loads wait
    std::vector<size_t> m_waitingFirstLoads;                          // site indexes, in loading order
    std::vector<size_t> m_firstLoadsUnderWay;
    std::map<size_t, int64_t> m_firstLoadStarted;                    // when each first load began
    std::optional<size_t> m_loadingAlone;                            // the shown site, while its first load runs alone
    rules::SiteCounters m_counters;                                    // per-site timing
    std::time_t m_wallAtStart = 0;                                      // the wall clock at
    int64_t m_steadyAtStart = 0;                                        // this steady time
    int64_t m_lastProbe = -1;                                           // when the pages were last asked
    int64_t m_probeAskedAt = -1;                                        // while asking: the question before
    int64_t m_pausedUntil = -1;                                        // steady ms; -1: not paused
    bool m_busy = false;                                               // see RefuseWhileBusy
    wxString m_endCause;
    view::TfrmHealth* m_healthWindow = nullptr;                        // owned by the main window
    std::unique_ptr<wxTimer> m_healthTimer;
    std::unique_ptr<wxTimer> m_pointerTimer;                          // hides the pointer in full screen
    bool m_pointerHidden = false;
    bool m_ctrlKeyPressed = false;
    bool m_altKeyPressed = false;
    int m_previousSiteIndex = 0;
    wxString m_actualUrl;
    wxString m_actualTitle;
    int m_mouseTabIndex = 0;
    std::unique_ptr<platform::TWindowKeys> m_windowKeys;              // the program's keys, see WireKeys
    // Last: it calls into everything above and goes first.
    std::unique_ptr<platform::TRemoteControl> m_remote;
};

}  // namespace controller
