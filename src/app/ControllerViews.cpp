// What the windows show of the sites: every change of a site as the tabs, the
// address box, the health window, the bus and the log show it; the page's
// progress; the tick that drives cycling, reloads and recovery; the pause.
#include "app/Controller.h"

#include "desktop/Log.h"
#include "sites/SiteRules.h"
#include "ui/HealthWindow.h"
#include "ui/Pointer.h"
#include "ui/WindowTexts.h"

#include <wx/app.h>
#include <wx/utils.h>

#include <algorithm>

namespace app {

using HealthEvent = web::Browser::HealthEvent;
using Kind = sites::SiteChange::Kind;

void Controller::ListenToSites() {
    m_sites->Listen([this](size_t site, const sites::SiteChange& change) { ShowSiteChange(site, change); });
    m_sites->Listen([this](size_t site, const sites::SiteChange& change) { LogSiteChange(site, change); });
    m_sites->Listen([this](size_t, const sites::SiteChange& change) { TellBus(change); });
    m_sites->Listen([this](size_t site, const sites::SiteChange& change) { ShowOfflineBanner(site, change); });
    m_sites->SetOnProgress([this](size_t site, int progress, int max) { OnProgress(site, progress, max); });
    m_sites->SetOnPageInput([this](int functionKey) { return PageInput(functionKey); });
}

void Controller::ShowSiteChange(size_t site, const sites::SiteChange& change) {
    switch (change.kind) {
        case Kind::Health:
            Tabs().SetTabWarning(int(site), m_sites->InTrouble(site));
            RefreshTabHint();
            UpdateHealthWindow();
            break;
        case Kind::Renamed:
            Tabs().SetTabCaption(int(site), Config().sites.at(site).title);
            RefreshTabHint();
            UpdateHealthWindow();
            break;
        case Kind::LoadFinished:
            // The address box shows where the shown site's page is now.
            if (int(site) == CurrentSiteIndex()) ShowSiteAddress(site);
            break;
        case Kind::LoadStarted: break;
    }
}

void Controller::LogSiteChange(size_t site, const sites::SiteChange& change) const {
    if (change.kind != Kind::Health || site >= Config().sites.size()) return;
    const settings::Site& entry = Config().sites[site];
    const wxString name = desktop::Capped(entry.title) + " (" + desktop::Capped(entry.address) + "): ";
    const web::Browser& browser = m_sites->Browser(site);
    const wxString trouble = sites::TroubleText(m_sites->Health(site), Now(), WallNow(), browser.LastLoadError());
    using desktop::LogLevel;
    switch (change.event) {
        case HealthEvent::Loaded:
            if (change.wasInTrouble) desktop::Log(LogLevel::Info, name + "recovered");
            else desktop::Log(LogLevel::Debug, name + "loaded");
            break;
        case HealthEvent::LoadFailed:
            desktop::Log(LogLevel::Warning, name + "load failed: " + browser.LastLoadError() + ". " + trouble);
            break;
        case HealthEvent::ProcessEnded: desktop::Log(LogLevel::Warning, name + "web process ended. " + trouble); break;
        case HealthEvent::Unresponsive: desktop::Log(LogLevel::Info, name + "not answering"); break;
        case HealthEvent::Responsive: desktop::Log(LogLevel::Info, name + "answering again"); break;
    }
}

void Controller::TellBus(const sites::SiteChange& change) {
    if (!m_remote) return;
    if (change.kind == Kind::Renamed) m_remote->NotifySitesChanged();
    else m_remote->NotifyHealthChanged();
}

void Controller::OnProgress(size_t site, int progress, int progressMax) {
    if (int(site) != CurrentSiteIndex()) return;
    if (progressMax > 0) m_window->SetProgressHint(ui::ProgressHint(progress, progressMax));
    m_window->ShowProgress(progress, progressMax,
                           progress != progressMax && Config().progressBar != settings::ProgressBarPlace::Hidden);
}

void Controller::ShowSiteAddress(size_t site) {
    // What a page names itself may reach the settings file, the log and the
    // bus: a title of a sensible length, an address as long as an address
    // can usefully be.
    const web::Browser& browser = m_sites->Browser(site);
    m_actualUrl = desktop::Capped(browser.LocationURL(), desktop::kAddressLimit);
    m_actualTitle = desktop::Capped(browser.LocationName());
    m_window->SetAddressText(m_actualUrl);
    NameSiteFromPage(site);
}

void Controller::NameSiteFromPage(size_t site) {
    settings::Site& entry = Config().sites.at(site);
    if (!sites::ShouldNameSite(entry.title, m_actualTitle)) return;
    // The address too: the one notice carries both.
    entry.address = m_actualUrl;
    SetSiteTitle(m_actualTitle);
    SaveSettings();
}

void Controller::OnTabMouseMove(int x, int y) {
    ui::TabStrip& tabs = Tabs();
    m_mouseTabIndex = tabs.IndexOfTabAt(x, y);
    if (m_mouseTabIndex < 0 || size_t(m_mouseTabIndex) >= m_sites->Count()) {
        tabs.SetHint(wxString());  // over no tab: no site to describe
        return;
    }
    const size_t i = size_t(m_mouseTabIndex);
    const settings::Site& site = Config().sites.at(i);
    const web::Browser& browser = m_sites->Browser(i);
    using desktop::Capped;
    wxString hint = ui::TabHint(Capped(site.title), Capped(site.address), Capped(browser.LocationName()),
                                Capped(browser.LocationURL()));
    if (m_sites->InTrouble(i))
        hint = sites::TroubleText(m_sites->Health(i), Now(), WallNow(), browser.LastLoadError()) + "\n" + hint;
    tabs.SetHint(ui::HintForScreen(hint));
}

void Controller::RefreshTabHint() {
    if (Tabs().Hint().empty()) return;
    const wxPoint at = Tabs().ScreenToClient(wxGetMousePosition());
    OnTabMouseMove(at.x, at.y);
}

// ---------------------------------------------------------------------------
// The tick

void Controller::Tick() {
    // A tick long overdue: the program or the machine stood still meanwhile
    // (stopped, suspended). That time counts toward no hang limit, and this
    // tick counts as one second of the cycle like any other. A busy spell
    // keeps the time of the tick before it, so the first tick after it sees
    // a stop that fell into it.
    const int64_t now = Now();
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
    Automation();
    ReturnHome();
    m_sites->Tick();
    ShowPauseState();
    UpdateHealthWindow();
    RefreshOfflineBanners();
    ReportStatus();
    WriteMetrics();
}

bool Controller::Automated() const {
    const settings::Settings& values = Config();
    bool ownReloads = false;
    for (const settings::Site& site : values.sites) ownReloads = ownReloads || site.reloadSeconds.value_or(0) > 0;
    return values.refreshEnabled || values.cycleEnabled || ownReloads;
}

void Controller::Automation() {
    if (!Automated() || m_sites->Empty()) return;
    const settings::Settings& values = Config();
    const sites::AutomationSettings automation{values.refreshEnabled, values.refreshInterval, values.cycleEnabled,
                                               values.cycleInterval};
    const int current = CurrentSiteIndex();
    const sites::SiteTickDue due = m_sites->CountTick(automation, current, Paused());
    for (size_t i : due.reload) {
        if (i >= m_sites->Count()) continue;
        try {
            m_sites->Browser(i).Reload();
        } catch (...) {
            // Unattended work fails silently.
        }
    }
    if (due.cycle) {
        std::vector<bool> troubled = m_sites->Troubled();
        troubled.resize(values.sites.size(), false);
        SelectSite(sites::NextSiteToShow(current, troubled, values.cycleSkipsTroubled));
    }
}

// ---------------------------------------------------------------------------
// Pausing on a person's input

bool Controller::Paused() const { return m_pausedUntil >= 0 && Now() < m_pausedUntil; }

void Controller::ReturnHome() {
    const int seconds = Config().returnHomeSeconds;
    if (seconds <= 0 || m_sentHome || Now() - m_lastInput < int64_t(seconds) * 1000) return;
    // Once for each stretch without input: a home that leads elsewhere (a
    // redirect) is not loaded again and again.
    m_sentHome = true;
    for (size_t i = 0; i < m_sites->Count(); ++i) {
        web::Browser& browser = m_sites->Browser(i);
        if (m_sites->WaitingForFirstLoad(i) || browser.LocationURL().empty()) continue;
        const wxString home = m_sites->HomeAddress(i);
        if (browser.LocationURL() == home) continue;
        desktop::Log(desktop::LogLevel::Info, desktop::Capped(Config().sites[i].title) + ": back to its home page.");
        browser.Navigate(home);
    }
}

void Controller::UserInput() {
    m_lastInput = Now();
    m_sentHome = false;
    const int seconds = Config().pauseSeconds;
    if (seconds <= 0) return;
    const bool was = Paused();
    m_pausedUntil = Now() + int64_t(seconds) * 1000;
    if (!was) ShowPauseState();
}

void Controller::ShowPauseState() {
    if (m_pausedUntil >= 0 && !Paused()) m_pausedUntil = -1;
    const int left = Paused() && Config().cycleEnabled ? int((m_pausedUntil - Now() + 999) / 1000) : 0;
    m_window->ShowPause(left);
}

// ---------------------------------------------------------------------------
// Site health window

void Controller::OpenSiteHealth() {
    if (!m_healthWindow) {
        m_healthWindow = new ui::HealthWindow(m_window);
        m_healthWindow->SetOnReload([this](int index) { Reload(index); });
        m_healthWindow->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
            event.Skip();
            if (event.GetEventObject() == m_healthWindow) m_healthWindow = nullptr;
        });
    }
    m_healthWindow->Show();
    UpdateHealthWindow();
    m_healthWindow->Raise();
}

void Controller::UpdateHealthWindow() {
    if (!m_healthWindow || !m_healthWindow->IsShown()) return;
    const int64_t now = Now();
    const std::time_t wall = WallNow();
    std::vector<ui::HealthRow> rows;
    for (size_t i = 0; i < m_sites->Count() && i < Config().sites.size(); ++i) {
        const sites::SiteHealth& health = m_sites->Health(i);
        const web::Browser& browser = m_sites->Browser(i);
        ui::HealthRow row;
        row.title = desktop::Capped(Config().sites[i].title);
        row.address = desktop::Capped(desktop::WithoutCredentials(Config().sites[i].address));
        row.state = sites::StateText(health, browser.Busy());
        row.lastGoodLoad =
            health.LastGoodLoad() >= 0 ? sites::ClockText(health.LastGoodLoad(), now, wall) : wxString("never");
        row.failures = wxString::Format("%d", health.Failures());
        row.lastReason = desktop::Capped(health.LastFailure());
        const long long memory = browser.ProcessMemory();
        row.memory = memory > 0 ? wxString::Format("%lld MB", memory >> 20) : wxString();
        // Sites in one process show its figure once each, marked as shared.
        if (memory > 0 && m_sites->SharesProcess(i)) row.memory = "shared: " + row.memory;
        rows.push_back(row);
    }
    m_healthWindow->SetRows(rows);
    m_healthWindow->SetHeader(m_siteListError);
}

// ---------------------------------------------------------------------------
// The application hook

int Controller::ApplicationMessage(wxEvent& event) {
    const wxEventType type = event.GetEventType();
    const bool pointer = type == wxEVT_MOTION || type == wxEVT_LEFT_DOWN || type == wxEVT_RIGHT_DOWN ||
                         type == wxEVT_MIDDLE_DOWN || type == wxEVT_MOUSEWHEEL;
    if (type != wxEVT_KEY_DOWN && type != wxEVT_KEY_UP && !pointer) return -1;
    auto* window = wxDynamicCast(event.GetEventObject(), wxWindow);
    if (!window || wxGetTopLevelParent(window) != m_window) return -1;
    if (type == wxEVT_MOTION) PointerMoved();
    if (type != wxEVT_KEY_UP) UserInput();
    if (pointer) return -1;
    if (type == wxEVT_KEY_DOWN && static_cast<wxKeyEvent&>(event).GetKeyCode() == WXK_F11) {
        ToggleFullScreen();
        return 1;  // taken
    }
    // Keys typed into the current page belong to the page alone.
    const size_t current = size_t(CurrentSiteIndex());
    if (current < m_sites->Count() && m_sites->Browser(current).Contains(window)) return -1;
    auto& key = static_cast<wxKeyEvent&>(event);
    // The state a window reports with the key of a modifier itself differs
    // between platforms; the key and the event type say it for certain.
    bool ctrl = key.ControlDown();
    bool alt = key.AltDown();
    const int code = key.GetKeyCode();
    if (code == WXK_CONTROL || code == WXK_RAW_CONTROL) ctrl = type == wxEVT_KEY_DOWN;
    if (code == WXK_ALT) alt = type == wxEVT_KEY_DOWN;
    m_window->SetModifiers(ctrl, alt);
    return -1;
}

}  // namespace app
