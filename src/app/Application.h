// The application: the composition root. It owns the settings store, the
// site set and the screens, makes the objects around them (outside control,
// the service reporter, the site health window, the settings sources), wires
// their events in one place and drives them with one tick a second. Settings
// reach the running program one way, ApplySettings, whoever brings them.
#pragma once

#include "app/Screen.h"
#include "app/Services.h"
#include "settings/SettingsStore.h"
#include "sites/Schedule.h"
#include "sites/SiteSet.h"

#include <wx/string.h>
#include <wx/timer.h>

#include <memory>
#include <string>
#include <vector>

class wxEvent;

namespace desktop {
class DisplayPower;
class SleepWatcher;
}  // namespace desktop
namespace ui {
class DarkCover;
class Messages;
class MonitorWatcher;
}  // namespace ui

namespace app {

class RemoteControl;
class RemoteHttpHost;
class ServiceReporter;
class SettingsSources;
class SiteHealthView;

class Application : public ScreenHost {
public:
    explicit Application(const Services& services);
    ~Application() override;

    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The orderly end: stores the main window's place and size (normal state
    // only), then writes every setting. Raises desktop::UserError when the
    // file cannot be written.
    settings::SettingsStore::SaveResult Close();

    // What the settings store had to report when it opened ("Error reading
    // settings file."): never shown before the window, for nobody may be
    // there to press OK; the program block decides whether a person sees it.
    const wxString& StartNotice() const { return m_startNotice; }
    settings::SettingsStore& Store() { return *m_store; }
    sites::SiteSet& Sites() { return *m_sites; }
    const sites::SiteSet& Sites() const { return *m_sites; }
    const desktop::Clock& Clock() const { return m_clock; }
    size_t ScreenCount() const { return m_screens.size(); }
    Screen& GetScreen(size_t index) const { return *m_screens.at(index); }
    // The screen that shows `site`.
    Screen& ScreenOf(size_t site) const;
    // Shows every screen's window that has its monitor (the program's
    // start), and from then on each screen whose monitor comes.
    void ShowScreens();
    // The desktop's monitors changed: each screen goes to its monitor, or waits.
    void MonitorsChanged();
    // The monitor screen `screen` shows on (empty: it waits).
    wxString MonitorName(size_t screen) const;

    // The application-wide hook every event passes first; returns -1 to let
    // the event go on as usual (the wxApp::FilterEvent convention).
    int FilterEvent(wxEvent& event);

    // One second: the screens' rotation and pause, the sites' recovery, the
    // health window and what the service manager and the metrics are told.
    void Tick();
    // The machine goes to sleep (the tick stops) and wakes up (the time
    // asleep counts toward no hang limit; the tick starts again).
    void Sleeping();
    void Resumed();

    // Every site made anew, each screen showing the site it shows now (or
    // the one that came into its place).
    void BuildSites();
    // The settings the store holds now, after `before`, applied to the
    // running program: the setup dialog's OK, a file changed on disk and a
    // fetched site list all come this way. Sites at an unchanged address keep
    // their pages.
    void ApplySettings(const settings::Settings& before);
    // Reads the settings files again and applies them (outside control);
    // throws, with the reason, when it cannot.
    void ReloadSettings();

    // A public screen (Locked=1): nothing of the setup can be changed or left
    // on screen, and no box waits for a person.
    bool Locked() const { return Config().locked; }
    // The program is in a state of its own (setup dialog open, sites being made).
    bool Busy() const override { return m_busy; }

    // Whether the display shows the sites: false while it is off on purpose
    // (ScreenOffHours), and whether screen `index` is dark now.
    bool ScreenOn() const { return !m_schedule.ScreenOff(); }
    bool Dark(size_t index) const;
    // Whether a site is in its hours now.
    bool InHours(size_t site) const { return m_schedule.InHours(site); }
    // The sites' health in Prometheus' text format, as the metrics file has it.
    std::string MetricsText() const;

    // Ends the program whatever the lock (a signal, the service manager).
    void End();
    // Why the program ends, for the log: set by whoever asks it to end.
    void SetEndCause(const wxString& cause) { m_endCause = cause; }
    const wxString& EndCause() const { return m_endCause; }

    // What the screens ask of the application.
    void OpenSetup(bool sitesPage) override;
    void OpenSiteHealth(Screen& from) override;
    void Exit() override;

private:
    settings::Settings& Config() { return m_store->Values(); }
    const settings::Settings& Config() const { return m_store->Values(); }
    sites::SiteSet::Services SiteServices();
    void MakeScreens(const Services& services);
    void Listen();
    // Each site's screen from 1 on a wall, for the metrics; empty for a lone screen.
    std::vector<int> SiteScreens() const;
    // The screens of the wall (ScreenMonitors.cpp).
    void MakeScreen();
    void AddScreens();
    void DropScreens();
    std::vector<desktop::MonitorInfo> Monitors() const;
    void WatchMonitors();
    void LogPlace(size_t screen, const wxString& before, const wxString& now, const wxString& wanted) const;
    // Which screen shows a site: one screen shows them all, until screens of
    // their own divide the sites among them.
    size_t ScreenIndexOf(size_t site) const;
    std::vector<size_t> SitesOf(size_t screen) const;
    std::vector<size_t> ShownSites() const;
    void ReleasePages();
    void BuildSites(std::vector<size_t> shown);
    void PlaceSites(const std::vector<size_t>& shown);
    void AddSite(Screen& on) override;
    void RemoveSite(size_t site) override;
    void SaveSettings() override;
    void Tell(const wxString& text) override;
    void StopLoading();
    void ForgetStoppedTime();
    void ApplyProxy();
    bool AnyScreen(bool (Screen::*state)() const) const;
    std::unique_ptr<wxTimer> MakeTimer(const wxString& purpose) const;
    static void LogSaved(settings::SettingsStore::SaveResult result);
    // The hours (ApplicationSchedule.cpp): read from the settings, followed
    // at each tick, and a person's wish to see a dark screen.
    void ReadHours();
    void FollowHours();
    void ShowDark(const std::vector<bool>& dark);
    void ScreenOnChanged();
    bool WakeOnInput(const wxEvent& event);
    void Wake();
    void RemoveCovers();

    Services m_services;
    desktop::Clock m_clock;
    ui::Messages& m_messages;
    wxString m_startNotice;
    std::unique_ptr<settings::SettingsStore> m_store;
    std::unique_ptr<sites::SiteSet> m_sites;
    std::vector<std::unique_ptr<Screen>> m_screens;
    Screen::Services m_screenServices;
    std::unique_ptr<ui::MonitorWatcher> m_monitorWatcher;
    std::vector<wxString> m_placedOn;  // each screen's monitor when last placed ("": waiting)
    bool m_presented = false;          // see ShowScreens
    std::unique_ptr<SiteHealthView> m_health;
    std::unique_ptr<ServiceReporter> m_reporter;
    std::unique_ptr<SettingsSources> m_sources;
    std::unique_ptr<desktop::SleepWatcher> m_sleepWatcher;
    sites::Schedule m_schedule;
    std::vector<ui::DarkCover*> m_covers;            // a screen's dark screen, made when first needed
    std::unique_ptr<desktop::DisplayPower> m_power;  // the real program's only
    std::unique_ptr<wxTimer> m_tick;                 // once a second, see Tick
    int64_t m_lastTick = -1;                         // steady ms of the last tick
    bool m_busy = false;                             // see Busy
    wxString m_endCause;
    // Last: they call into everything above and go first.
    std::unique_ptr<RemoteControl> m_remote;
    std::unique_ptr<RemoteHttpHost> m_http;
};

}  // namespace app
