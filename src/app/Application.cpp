// The application's life: making every part and wiring their events, the
// tick, a stop of the program or a sleep of the machine, and the end.
#include "app/Application.h"

#include "app/RemoteControl.h"
#include "app/RemoteHttpHost.h"
#include "app/ServiceReporter.h"
#include "app/SettingsSources.h"
#include "app/SiteHealthView.h"
#include "desktop/Application.h"
#include "desktop/BuildSettings.h"
#include "desktop/DisplayPower.h"
#include "desktop/Log.h"
#include "desktop/SleepWatcher.h"
#include "ui/MainWindow.h"
#include "ui/Messages.h"
#include "ui/Monitors.h"
#include "ui/WindowGeometry.h"

#include <algorithm>

namespace app {

Application::Application(const Services& services)
    : m_services(services), m_clock(services.clock), m_messages(*services.messages) {
    m_store = std::make_unique<settings::SettingsStore>([this](const wxString& text) { m_startNotice = text; });
    if (m_services.setMemoryLimit) m_services.setMemoryLimit(Config().webProcessMemoryLimit);
    ApplyProxy();
    m_sites = std::make_unique<sites::SiteSet>(Config(), SiteServices());
    m_health = std::make_unique<SiteHealthView>(*m_sites, m_clock);
    m_reporter = std::make_unique<ServiceReporter>(m_services.onStatus, m_services.sessionServices, m_clock);
    MakeScreens(services);
    Listen();
    if (m_services.sessionServices) {
        m_sleepWatcher = std::make_unique<desktop::SleepWatcher>([this] { Sleeping(); }, [this] { Resumed(); });
        m_power = std::make_unique<desktop::DisplayPower>(desktop::SystemDisplayPower());
    }
    ReadHours();
    FollowHours();
    if (Config().fullScreen || m_services.fullScreen)
        for (auto& screen : m_screens) screen->SetFullScreen(true);
    BuildSites();
    for (auto& screen : m_screens) screen->SetLocked(Locked());
    m_sources = std::make_unique<SettingsSources>(
        *m_store, m_clock,
        SettingsSources::Handlers{[this](const settings::Settings& before) { ApplySettings(before); },
                                  [this] { return m_busy; },
                                  [this](const wxString& error) { m_health->SetHeader(error); }});
    m_sources->Start();
    WatchMonitors();
    m_tick = MakeTimer("tick");
    m_tick->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
    m_tick->Start(1000);
    desktop::Log(desktop::LogLevel::Info,
                 wxString::Format("Settings read: %zu sites, cycling %s, reloading %s.", Config().sites.size(),
                                  Config().cycleEnabled ? "on" : "off", Config().refreshEnabled ? "on" : "off"));
    if (!m_services.remoteBusName.empty()) {
        m_remote = std::make_unique<RemoteControl>(*this);
        m_remote->Start(m_services.remoteBusName);
    }
    m_http = std::make_unique<RemoteHttpHost>(*this);
    m_http->Apply();
}

Application::~Application() {
    // Close() is the orderly end; this only makes sure no tick or browser
    // event reaches an application that is going away.
    m_http.reset();
    m_remote.reset();
    m_monitorWatcher.reset();
    m_sleepWatcher.reset();
    if (m_tick) m_tick->Stop();
    RemoveCovers();
    m_sources.reset();
    for (auto& screen : m_screens) screen->Detach();
    m_health.reset();
    m_sites.reset();
    m_screens.clear();
}

sites::SiteSet::Services Application::SiteServices() {
    sites::SiteSet::Services services;
    services.browsers = m_services.browsers;
    services.clock = m_clock;
    services.makeTimer = [this](const wxString& purpose) { return MakeTimer(purpose); };
    services.pageParent = [this](size_t site) { return ScreenOf(site).PageParent(); };
    services.hungLimit = m_services.hungLimit;
    services.probeInterval = m_services.probeInterval;
    services.concurrentFirstLoads = m_services.concurrentFirstLoads;
    return services;
}

void Application::MakeScreens(const Services& services) {
    m_screenServices.shell = services.shell;
    m_screenServices.clock = &m_clock;
    m_screenServices.makeTimer = services.makeTimer;
    m_screenServices.hotlist = services.fileExists && services.fileExists(build::HotlistFileName());
    m_screenServices.inHours = [this](size_t site) { return m_schedule.InHours(site); };
    for (size_t k = 0; k < std::max<size_t>(Config().monitors.size(), 1); ++k) MakeScreen();
    ui::WindowGeometry geometry(m_screens.front()->Window());
    m_store->FormLoad(geometry);
}

void Application::Listen() {
    m_sites->Listen([this](const sites::SiteChange& change) {
        for (auto& screen : m_screens) screen->OnSiteChange(change);
        m_health->OnSiteChange(change);
        if (m_remote) m_remote->OnSiteChange(change);
    });
    m_sites->SetOnProgress(
        [this](size_t site, int progress, int max) { ScreenOf(site).OnProgress(site, progress, max); });
    m_sites->SetOnPageInput([this](size_t site) { ScreenOf(site).OnPageInput(); });
}

settings::SettingsStore::SaveResult Application::Close() {
    m_http.reset();
    m_remote.reset();
    m_sources->Stop();
    desktop::Log(desktop::LogLevel::Info,
                 "Ending: " + (m_endCause.empty() ? wxString("the window was closed") : m_endCause) + ".");
    m_sleepWatcher.reset();
    m_tick.reset();
    m_reporter->Release();  // the screen is the session's again
    RemoveCovers();
    m_power.reset();
    for (auto& screen : m_screens) screen->Detach();
    m_sites->Close();
    ReleasePages();
    m_health.reset();
    m_sites.reset();
    ui::WindowGeometry geometry(m_screens.front()->Window());
    m_store->FormSave(geometry);
    const settings::SettingsStore::SaveResult saved = m_store->Close();
    LogSaved(saved);
    return saved;
}

void Application::LogSaved(settings::SettingsStore::SaveResult result) {
    using Result = settings::SettingsStore::SaveResult;
    switch (result) {
        case Result::Written: desktop::Log(desktop::LogLevel::Info, "Settings written."); break;
        case Result::Locked:
            desktop::Log(desktop::LogLevel::Info, "Settings not written: the file is read-only.");
            break;
        case Result::NotRead:
            desktop::Log(desktop::LogLevel::Info, "Settings not written: the file could not be read at start.");
            break;
    }
}

// ---------------------------------------------------------------------------
// The screens and their sites

size_t Application::ScreenIndexOf(size_t site) const {
    const int screen = site < Config().sites.size() ? Config().sites[site].screen : 0;
    return std::min(size_t(std::max(screen, 0)), m_screens.size() - 1);
}

Screen& Application::ScreenOf(size_t site) const { return *m_screens.at(ScreenIndexOf(site)); }

std::vector<size_t> Application::SitesOf(size_t screen) const {
    std::vector<size_t> sites;
    for (size_t i = 0; i < Config().sites.size(); ++i)
        if (ScreenIndexOf(i) == screen) sites.push_back(i);
    return sites;
}

std::vector<size_t> Application::ShownSites() const {
    std::vector<size_t> shown;
    for (const auto& screen : m_screens) shown.push_back(screen->Shown());
    return shown;
}

void Application::ReleasePages() {
    for (auto& screen : m_screens) screen->ReleasePages();
}

void Application::PlaceSites(const std::vector<size_t>& shown) {
    for (size_t k = 0; k < m_screens.size(); ++k) m_screens[k]->SetSites(SitesOf(k), shown.at(k));
    m_health->Refresh();
    if (m_remote) m_remote->SitesChanged();
}

bool Application::AnyScreen(bool (Screen::*state)() const) const {
    for (const auto& screen : m_screens)
        if (((*screen).*state)()) return true;
    return false;
}

int Application::FilterEvent(wxEvent& event) {
    // A key or a click anywhere brings a dark screen back; it does its usual work too.
    WakeOnInput(event);
    // Each screen takes the events of its own window only.
    for (auto& screen : m_screens) {
        const int taken = screen->OnWindowEvent(event);
        if (taken != -1) return taken;
    }
    return -1;
}

std::unique_ptr<wxTimer> Application::MakeTimer(const wxString& purpose) const {
    if (m_services.makeTimer) return m_services.makeTimer(purpose);
    return std::make_unique<wxTimer>();
}

// ---------------------------------------------------------------------------
// The tick, a stop of the program, a sleep of the machine

void Application::Tick() {
    // A tick long overdue: the program or the machine stood still meanwhile
    // (stopped, suspended). That time counts toward no hang limit, and this
    // tick counts as one second of the cycle like any other. A busy spell
    // keeps the time of the tick before it, so the first tick after it sees
    // a stop that fell into it.
    const int64_t now = m_clock.Now();
    const bool late = m_services.tickGap > 0 && m_lastTick >= 0 && now - m_lastTick > m_services.tickGap;
    if (m_busy) {
        if (!late) m_lastTick = now;
        return;
    }
    if (late) {
        desktop::Log(desktop::LogLevel::Info,
                     wxString::Format("The program stood still for %lld s; the pages are asked again.",
                                      (long long)((now - m_lastTick) / 1000)));
        ForgetStoppedTime();
    }
    m_lastTick = now;
    for (auto& screen : m_screens) screen->Tick();
    FollowHours();
    m_sites->Tick();
    m_health->Refresh();
    m_reporter->Report(*m_sites, AnyScreen(&Screen::Paused), Config().metricsFile, SiteScreens());
}

std::string Application::MetricsText() const {
    return app::MetricsText(*m_sites, AnyScreen(&Screen::Paused), ScreenOn(), m_clock, SiteScreens());
}

std::vector<int> Application::SiteScreens() const {
    std::vector<int> screens;  // a wall's sites carry their screen; a lone screen's none
    if (m_screens.size() > 1)
        for (size_t i = 0; i < m_sites->Count(); ++i) screens.push_back(int(ScreenIndexOf(i)) + 1);
    return screens;
}

void Application::ForgetStoppedTime() {
    // The pages had no chance to answer while everything stood still: what
    // they did not answer before is forgotten, and they are asked again now.
    m_sites->ForgetUnanswered();
    m_sites->Probe();
    m_lastTick = m_clock.Now();
}

void Application::Sleeping() {
    desktop::Log(desktop::LogLevel::Info, "The machine goes to sleep.");
    if (m_tick) m_tick->Stop();
}

void Application::Resumed() {
    desktop::Log(desktop::LogLevel::Info, "The machine woke up.");
    ForgetStoppedTime();
    if (m_tick && !m_busy) m_tick->Start(1000);
}

// ---------------------------------------------------------------------------
// The end

void Application::Exit() {
    if (Locked()) return;
    if (m_endCause.empty()) m_endCause = "Exit";
    for (auto& screen : m_screens) screen->Window().Close();
}

void Application::End() {
    if (m_endCause.empty()) m_endCause = "the program was asked to end";
    for (auto& screen : m_screens) screen->Window().Close(true);
}

void Application::Tell(const wxString& text) {
    if (Locked()) desktop::Log(desktop::LogLevel::Info, "Not shown on the locked screen: " + text);
    else m_messages.Information(text);
}

void Application::SaveSettings() {
    // What a person sets on screen is on disk at once: a power cut loses
    // nothing. A failure is logged by the store; the write at the end tries again.
    try {
        m_store->Save();
    } catch (const desktop::UserError&) {
    }
}

}  // namespace app
