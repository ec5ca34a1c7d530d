// The application controller: wires the running sites to the main window and
// its dialogs, drives them with one tick a second, and turns a person's
// commands and outside control into calls. Its parts: construction and the
// site list (Controller.cpp), commands and the setup dialog
// (ControllerCommands.cpp), what a change of a site shows and the tick
// (ControllerViews.cpp), outside control (ControllerRemote.cpp), the keys
// (ControllerKeys.cpp), and what an unattended display reports and how it
// takes a stop or a sleep (ControllerService.cpp).
#pragma once

#include "app/Shortcuts.h"
#include "desktop/ControlBus.h"
#include "settings/SettingsStore.h"
#include "sites/SiteRules.h"
#include "sites/SiteSet.h"
#include "ui/Commands.h"
#include "ui/MainWindow.h"
#include "web/Browser.h"

#include <wx/timer.h>

#include <string>

#include <ctime>
#include <functional>
#include <memory>
#include <vector>

class wxEvent;

namespace desktop {
class ScreenSaverInhibitor;
class Shell;
class SleepWatcher;
}  // namespace desktop
namespace settings {
class SettingsWatcher;
class SiteListFetcher;
}  // namespace settings
namespace ui {
class HealthWindow;
class Messages;
class WindowKeys;
}  // namespace ui

namespace app {

// What the controller reaches the world through; tests pass fakes.
struct ControllerServices {
    web::BrowserFactory browsers;
    desktop::Shell* shell = nullptr;
    ui::Messages* messages = nullptr;
    // Whether a file exists (the sibling program's presence).
    std::function<bool(const wxString&)> fileExists;
    // A steady clock in milliseconds; a real one when empty.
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
    // Makes the controller's timers, each named by its purpose ("tick",
    // "first loads", "pointer"); plain timers when empty.
    std::function<std::unique_ptr<wxTimer>(const wxString& purpose)> makeTimer;
    // The wall clock, for the times people read; the real one when empty.
    std::function<std::time_t()> wallClock;
    // A line on how the sites fare, every tick ("3 sites, 2 loaded, 1
    // unreachable"), for the service manager.
    std::function<void(const std::string& status)> onStatus;
    // A tick later than this after the one before (ms; 0: never) means the
    // program or the machine was stopped meanwhile: see Tick.
    int64_t tickGap = 5 * 1000;
    // The session's screen saver held off in full screen, and logind's sleep
    // and resume heard; tests leave both off.
    bool sessionServices = false;
};

// The status line from the states of the sites, counted by state.
std::string ServiceStatusText(const std::vector<sites::SiteState>& states);

class Controller : public desktop::ControlTarget {
public:
    explicit Controller(const ControllerServices& services);
    ~Controller() override;

    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // The orderly end: stores the main window's place and size (normal state
    // only), then writes every setting. Raises desktop::UserError when the
    // file cannot be written.
    settings::SettingsStore::SaveResult Close();

    ui::MainWindow* Window() const { return m_window; }
    // What the settings store had to report when it opened ("Error reading
    // settings file."): never shown before the window, for nobody may be
    // there to press OK; the program block decides whether a person sees it.
    const wxString& StartNotice() const { return m_startNotice; }
    settings::SettingsStore& Store() { return *m_store; }

    // The application-wide hook every event passes first; returns -1 to let
    // the event go on as usual (the wxApp::FilterEvent convention).
    int ApplicationMessage(wxEvent& event);

    // What a person asks for in the main window.
    void RunBrowserCommand(ui::BrowserCommand command, ui::Scope scope);
    void RunSiteCommand(ui::SiteCommand command);
    // Opens the setup dialog on its Sites page or its Display page.
    void OpenSetup(bool sitesPage);
    // Opens the site health window (or brings it to the front).
    void OpenSiteHealth();
    // Full screen on or off (F11, the main menu); the choice is kept.
    void ToggleFullScreen();
    // Exit from the menu (not on a locked screen); End whatever the lock.
    void Exit();
    void End();
    // Loads what was typed into the address box in the shown site.
    void LoadTypedAddress();
    // The pointer over the tab strip: the hint describes the tab under it.
    void OnTabMouseMove(int x, int y);
    // The tab menu opens: over a tab it acts on that tab's site.
    void TabMenuOpening();
    // The program's keys, wherever the focus is in the main window, a page
    // included (ControllerKeys.cpp); true when the key was one of them.
    bool ShortcutKey(const app::KeyPress& key);

    // The sites: shown one, made anew from the settings, display settings.
    void SelectSite(int index);
    int CurrentSiteIndex() const;
    void BuildBrowsers();
    void ApplyDisplaySettings();
    const sites::SiteHealth& SiteHealth(int index) const { return m_sites->Health(size_t(index)); }
    // A site's zoom in percent, as kept in the settings (100 when not set).
    int SiteZoom(int index) const;

    // One second: cycling, timed reloads, recovery, hang checks, the pause
    // and the health window.
    void Tick();

    // The machine goes to sleep (the tick stops) and wakes up (the time
    // asleep counts toward no hang limit; the tick starts again).
    void Sleeping();
    void Resumed();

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
    std::vector<desktop::RemoteSite> Sites() const override;
    int Current() const override;
    std::vector<desktop::RemoteSiteHealth> Health() const override;
    bool Home(int index) override;
    void HomeAll() override;
    void ReloadSettings() override;
    bool FullScreen() const override;
    void SetFullScreen(bool fullScreen) override;
    uint32_t PausedSeconds() const override;
    std::vector<desktop::RemoteSiteDetails> HealthDetails() const override;

    // A public screen (Locked=1): nothing of the setup can be changed or left
    // on screen, and no box waits for a person.
    bool Locked() const;

    // Why the program ends, for the log: set by whoever asks it to end.
    void SetEndCause(const wxString& cause) { m_endCause = cause; }
    const wxString& EndCause() const { return m_endCause; }

private:
    settings::Settings& Config() { return m_store->Values(); }
    const settings::Settings& Config() const { return m_store->Values(); }
    int SiteCount() const { return int(Config().sites.size()); }
    sites::SiteSet::Services SiteServices() const;
    void WireWindow();
    void WireKeys();
    void ListenToSites();
    // What a change of a site shows: its tab's warning and hint, the address
    // box, the health window, the bus and the log.
    void ShowSiteChange(size_t site, const sites::SiteChange& change);
    void LogSiteChange(size_t site, const sites::SiteChange& change) const;
    void TellBus(const sites::SiteChange& change);
    void OnProgress(size_t site, int progress, int progressMax);
    // The shown site's address in the address box, as its page reports it.
    void ShowSiteAddress(size_t site);
    void NameSiteFromPage(size_t site);
    void SetSiteTitle(const wxString& title);
    void OnTabChanged();
    // The tab hint again, for the tab under the pointer now: a hint whose
    // text is no longer true is replaced, one over no tab goes.
    void RefreshTabHint();
    void ZoomShownSite(int direction);
    void RefreshSite(size_t site, bool tellFailure);
    // Writes the settings now, after a change made on screen.
    void SaveSettings();
    static void LogSaved(settings::SettingsStore::SaveResult result);
    void Automation();
    // Whether anything is timed: automation, a site's own reloads, a pause.
    bool Automated() const;
    void ShowPauseState();
    // A site showing another page than its home goes home after
    // ReturnHomeSeconds without input in the window.
    void ReturnHome();
    void UpdateHealthWindow();
    void ApplyFullScreen(bool fullScreen);
    // In full screen the pointer hides after a while without movement.
    void PointerMoved();
    // The input handler of the pages: input pauses cycling, F11 toggles full screen.
    bool PageInput(int functionKey);
    // Outside control waits while the program is in a state of its own
    // (setup dialog open, browser set being built).
    void RefuseWhileBusy() const;
    static void ProcessPendingMessages();
    int64_t Now() const;
    std::time_t WallNow() const;
    std::unique_ptr<wxTimer> MakeTimer(const wxString& purpose) const;
    void ApplyZoom();
    // ControllerService.cpp: the service manager's status line, the metrics
    // file, the offline banners and the time the program was stopped.
    void ReportStatus();
    void WriteMetrics();
    void ForgetStoppedTime();
    void ShowOfflineBanner(size_t site, const sites::SiteChange& change);
    void RefreshOfflineBanners();
    wxString OfflineBannerText(size_t site) const;
    int64_t UnixTime(int64_t steady) const;
    ui::TabStrip& Tabs() const { return m_window->Tabs(); }
    // Settings changed under the program (ControllerFleet.cpp): read again
    // when a file changes, applied as the setup dialog's OK applies them,
    // with only the sites that changed made anew.
    void WatchSettings();
    void SettingsChangedOnDisk();
    void ApplyChangedSettings(const settings::Settings& before);
    void StartSiteList();
    // A public screen: nothing of the setup can be changed or left on screen.
    void ApplyLock();
    // A message for a person: in a box, but only in the log when the screen
    // is locked, for nobody may be there to press OK.
    void Tell(const wxString& text);

    ControllerServices m_services;
    desktop::Shell& m_shell;
    ui::Messages& m_messages;
    wxString m_startNotice;
    ui::MainWindow* m_window = nullptr;  // owned by the window system, not by us
    std::unique_ptr<settings::SettingsStore> m_store;
    std::unique_ptr<sites::SiteSet> m_sites;
    std::unique_ptr<wxTimer> m_tick;           // once a second, see Tick
    std::time_t m_wallAtStart = 0;             // the wall clock at
    int64_t m_steadyAtStart = 0;               // this steady time
    int64_t m_pausedUntil = -1;                // steady ms; -1: not paused
    int64_t m_lastInput = 0;                   // steady ms of a person's last input (0: the start)
    bool m_sentHome = false;                   // the sites went home since that input
    bool m_busy = false;                       // see RefuseWhileBusy
    wxString m_endCause;
    ui::HealthWindow* m_healthWindow = nullptr;  // owned by the main window
    std::unique_ptr<wxTimer> m_pointerTimer;     // hides the pointer in full screen
    bool m_pointerHidden = false;
    int m_shownSite = 0;
    wxString m_actualUrl;
    wxString m_actualTitle;
    int m_mouseTabIndex = 0;
    std::unique_ptr<ui::WindowKeys> m_windowKeys;  // the program's keys, see WireKeys
    std::unique_ptr<settings::SettingsWatcher> m_watcher;
    std::unique_ptr<settings::SiteListFetcher> m_siteList;  // when SitesUrl is set
    sites::SiteHealth m_siteListHealth;                      // its fetches, retried as a site is
    wxString m_siteListError;                                // shown over the health window's list
    int64_t m_lastTick = -1;                        // steady ms of the last tick
    int m_ticksToMetrics = 0;                       // ticks until the metrics file is written
    bool m_metricsFailed = false;                   // logged; quiet until a write succeeds
    // Per site: whether its last good page is still there to show, and the
    // offline banner over it (empty: none).
    struct OfflineBanner {
        bool pageKept = false;
        wxString text;
    };
    std::vector<OfflineBanner> m_banners;
    std::unique_ptr<desktop::ScreenSaverInhibitor> m_screenSaver;
    std::unique_ptr<desktop::SleepWatcher> m_sleepWatcher;
    // Last: it calls into everything above and goes first.
    std::unique_ptr<desktop::ControlBus> m_remote;
};

}  // namespace app
