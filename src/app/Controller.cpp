// The controller's life and the site list on screen: making the window, the
// settings and the running sites, laying the sites into tabs, and the end.
#include "app/Controller.h"

#include "desktop/Application.h"
#include "desktop/BuildSettings.h"
#include "desktop/Log.h"
#include "settings/SettingsWatcher.h"
#include "settings/SiteListFetcher.h"
#include "desktop/ScreenSaverInhibitor.h"
#include "desktop/SleepWatcher.h"
#include "ui/HealthWindow.h"
#include "ui/Pointer.h"
#include "ui/WindowGeometry.h"
#include "ui/WindowKeys.h"

#include <wx/app.h>

#include <glib.h>

#include <algorithm>

namespace app {

using ui::TabPosition;
using ui::TabStrip;
using ui::TabStyle;

Controller::Controller(const ControllerServices& services)
    : m_services(services), m_shell(*services.shell), m_messages(*services.messages) {
    m_window = new ui::MainWindow(m_shell);
    m_window->SetTitle(desktop::ApplicationTitle());
    m_store = std::make_unique<settings::SettingsStore>([this](const wxString& text) { m_startNotice = text; });
    {
        ui::WindowGeometry geometry(*m_window);
        m_store->FormLoad(geometry);
    }
    // The application hook is installed by the program block, which routes
    // wxApp::FilterEvent to ApplicationMessage.
    m_wallAtStart = WallNow();
    m_steadyAtStart = Now();
    m_lastInput = m_steadyAtStart;
    if (m_services.setMemoryLimit) m_services.setMemoryLimit(Config().webProcessMemoryLimit);
    m_sites = std::make_unique<sites::SiteSet>(Config(), SiteServices());
    ListenToSites();
    m_window->SetHotlistVisible(m_services.fileExists && m_services.fileExists(build::HotlistFileName()));
    WireWindow();
    m_window->SetModifiers(false, false);
    ApplyDisplaySettings();
    m_pointerTimer = MakeTimer("pointer");
    m_pointerTimer->Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        m_pointerHidden = true;
        ui::HidePointer(m_window, true);
    });
    if (m_services.sessionServices) {
        m_screenSaver = std::make_unique<desktop::ScreenSaverInhibitor>();
        m_sleepWatcher = std::make_unique<desktop::SleepWatcher>([this] { Sleeping(); }, [this] { Resumed(); });
    }
    if (Config().fullScreen || m_services.fullScreen) {
        Config().fullScreen = true;
        ApplyFullScreen(true);
    }
    BuildBrowsers();
    ApplyLock();
    WatchSettings();
    StartSiteList();
    m_tick = MakeTimer("tick");
    m_tick->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
    m_tick->Start(1000);
    desktop::Log(desktop::LogLevel::Info,
                 wxString::Format("Settings read: %d sites, cycling %s, reloading %s.", SiteCount(),
                                  Config().cycleEnabled ? "on" : "off", Config().refreshEnabled ? "on" : "off"));
    if (!m_services.remoteBusName.empty()) {
        m_remote = std::make_unique<desktop::ControlBus>();
        m_remote->Start(m_services.remoteBusName, *this);
    }
}

Controller::~Controller() {
    // Close() is the orderly end; this only makes sure no tick or browser
    // event reaches a controller that is going away.
    m_sleepWatcher.reset();
    if (m_tick) m_tick->Stop();
    m_siteList.reset();
    m_watcher.reset();
    m_sites.reset();
}

sites::SiteSet::Services Controller::SiteServices() const {
    sites::SiteSet::Services services;
    services.browsers = m_services.browsers;
    services.milliseconds = [this] { return Now(); };
    services.wallClock = [this] { return WallNow(); };
    services.makeTimer = [this](const wxString& purpose) { return MakeTimer(purpose); };
    services.hungLimit = m_services.hungLimit;
    services.probeInterval = m_services.probeInterval;
    services.concurrentFirstLoads = m_services.concurrentFirstLoads;
    return services;
}

settings::SettingsStore::SaveResult Controller::Close() {
    m_remote.reset();
    m_siteList.reset();
    m_watcher.reset();
    // The window outlives the controller a little: its last events reach nobody.
    m_windowKeys.reset();
    Tabs().SetOnMouseMove(nullptr);
    Tabs().SetOnChange(nullptr);
    m_pointerTimer.reset();
    desktop::Log(desktop::LogLevel::Info,
                 "Ending: " + (m_endCause.empty() ? wxString("the window was closed") : m_endCause) + ".");
    m_sleepWatcher.reset();
    m_tick.reset();
    m_screenSaver.reset();  // the screen is the session's again
    m_sites->Close();
    Tabs().ReleasePages();
    m_sites.reset();
    ui::WindowGeometry geometry(*m_window);
    m_store->FormSave(geometry);
    const settings::SettingsStore::SaveResult saved = m_store->Close();
    LogSaved(saved);
    return saved;
}

void Controller::LogSaved(settings::SettingsStore::SaveResult result) {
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

void Controller::SaveSettings() {
    // What a person sets on screen is on disk at once: a power cut loses
    // nothing. A failure is logged by the store; the write at the end tries again.
    try {
        Store().Save();
    } catch (const desktop::UserError&) {
    }
}

void Controller::WireWindow() {
    ui::MainWindow::Commands commands;
    // Key events of the window's own controls come through ApplicationMessage.
    commands.browserCommand = [this](ui::BrowserCommand command, ui::Scope scope) {
        RunBrowserCommand(command, scope);
    };
    commands.siteCommand = [this](ui::SiteCommand command) { RunSiteCommand(command); };
    commands.tabMenuOpening = [this] { TabMenuOpening(); };
    commands.setup = [this](bool sitesPage) { OpenSetup(sitesPage); };
    commands.exit = [this] { Exit(); };
    commands.addressEnter = [this] { LoadTypedAddress(); };
    commands.siteHealth = [this] { OpenSiteHealth(); };
    commands.fullScreen = [this] { ToggleFullScreen(); };
    m_window->SetCommands(std::move(commands));
    Tabs().SetOnChange([this] { OnTabChanged(); });
    Tabs().SetOnMouseMove([this](int x, int y) { OnTabMouseMove(x, y); });
    WireKeys();
}

// ---------------------------------------------------------------------------
// Display settings and the browser set

void Controller::ApplyDisplaySettings() {
    ui::MainWindow& f = *m_window;
    const settings::Settings& values = Config();

    using Place = settings::AddressBarPlace;
    using Shown = ui::MainWindow::AddressPlace;
    switch (values.addressBar) {
        case Place::ButtonRow: f.PlaceAddressBar(Shown::ButtonRow); break;
        case Place::Top: f.PlaceAddressBar(Shown::Top); break;
        case Place::Bottom: f.PlaceAddressBar(Shown::Bottom); break;
        default: f.PlaceAddressBar(Shown::Hidden); break;
    }
    f.PlaceProgressBar(values.progressBar == settings::ProgressBarPlace::Top);

    // View modes 0 to 5; any other value leaves the tabs as they are. The
    // property that makes the other one legal goes first (a button style
    // needs the tabs at the top, a side needs the tab style), so any mode
    // can follow any other.
    struct TabMode {
        TabStyle style;
        TabPosition position;
    };
    static const TabMode modes[] = {
        {TabStyle::Buttons, TabPosition::Top}, {TabStyle::FlatButtons, TabPosition::Top},
        {TabStyle::Tabs, TabPosition::Top},    {TabStyle::Tabs, TabPosition::Bottom},
        {TabStyle::Tabs, TabPosition::Left},   {TabStyle::Tabs, TabPosition::Right},
    };
    TabStrip& tabs = f.Tabs();
    const int mode = int(values.viewMode);
    if (mode >= 0 && mode < int(std::size(modes))) {
        if (modes[mode].style == TabStyle::Tabs) {
            tabs.SetStyle(TabStyle::Tabs);
            tabs.SetTabPosition(modes[mode].position);
        } else {
            tabs.SetTabPosition(TabPosition::Top);
            tabs.SetStyle(modes[mode].style);
        }
    }
    tabs.SetShowHint(values.hintBrowserSelection);
    f.SetProgressShowHint(values.hintProgressBar);
}

void Controller::BuildBrowsers() {
    struct Busy {
        bool& flag;
        bool was;
        ~Busy() { flag = was; }
    } busy{m_busy, m_busy};
    m_busy = true;
    RunBrowserCommand(ui::BrowserCommand::Stop, ui::Scope::AllSites);

    TabStrip& tabs = Tabs();
    tabs.SetPages({});
    tabs.ClearTabs();
    const int count = SiteCount();
    if (m_shownSite > count - 1) m_shownSite = std::max(count - 1, 0);
    // One tab per site, made in one go: the strip is built once, not once per site.
    std::vector<wxString> titles;
    for (const settings::Site& site : Config().sites) titles.push_back(site.title);
    tabs.SetTabs(titles);
    m_banners.clear();  // the new browsers show none
    m_sites->Build(&tabs, size_t(m_shownSite));
    std::vector<wxWindow*> pages;
    for (size_t i = 0; i < m_sites->Count(); ++i) pages.push_back(m_sites->Browser(i).Window());
    tabs.SetPages(pages);
    SelectSite(m_shownSite);
    if (m_remote) {
        m_remote->NotifySitesChanged();
        m_remote->NotifyHealthChanged();
    }
}

void Controller::ApplyZoom() {
    for (size_t i = 0; i < m_sites->Count() && i < Config().sites.size(); ++i) m_sites->Browser(i).SetZoom(SiteZoom(int(i)));
}

int Controller::SiteZoom(int index) const {
    const int zoom = size_t(index) < Config().sites.size() ? Config().sites[size_t(index)].zoom.value_or(100) : 100;
    return zoom > 0 ? zoom : 100;
}

void Controller::OnTabChanged() {
    const int i = CurrentSiteIndex();
    if (size_t(i) >= m_sites->Count()) return;
    if (i != m_shownSite) {
        m_shownSite = i;
        m_window->DiscardTypedAddress();  // it was meant for the site shown before
    }
    // A site shown while it waits for its first load does not wait any longer.
    if (m_sites->WaitingForFirstLoad(size_t(i)))
        m_sites->StartFirstLoadNow(size_t(i), m_sites->HomeAddress(size_t(i)), true);
    ShowSiteAddress(size_t(i));
    m_window->ShowProgress(0, 0, false);
    if (m_remote) m_remote->NotifyCurrentChanged();
}

void Controller::SelectSite(int index) {
    Tabs().SetTabIndex(index);
    OnTabChanged();
}

int Controller::CurrentSiteIndex() const {
    const int index = Tabs().TabIndex();
    return index > 0 ? index : 0;
}

int64_t Controller::Now() const {
    if (m_services.milliseconds) return m_services.milliseconds();
    return g_get_monotonic_time() / 1000;
}

std::time_t Controller::WallNow() const {
    if (m_services.wallClock) return m_services.wallClock();
    return std::time(nullptr);
}

std::unique_ptr<wxTimer> Controller::MakeTimer(const wxString& purpose) const {
    if (m_services.makeTimer) return m_services.makeTimer(purpose);
    return std::make_unique<wxTimer>();
}

void Controller::ProcessPendingMessages() {
    if (wxTheApp) wxTheApp->Yield(true);
}

}  // namespace app
