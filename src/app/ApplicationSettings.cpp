// Settings reaching the running program: the one way they are applied, the
// setup dialog, the settings files read again, and the site list edited from
// a tab menu.
#include "app/Application.h"

#include "app/RemoteControl.h"
#include "app/RemoteHttpHost.h"
#include "app/SettingsSources.h"
#include "app/SiteHealthView.h"
#include "desktop/Log.h"
#include "settings/PageExtras.h"
#include "sites/SiteRules.h"
#include "ui/MainWindow.h"
#include "ui/SetupDialog.h"
#include "ui/WindowGeometry.h"

#include <wx/app.h>

#include <algorithm>

namespace app {

namespace {

// Marks the program busy for as long as it lives.
class BusyScope {
public:
    explicit BusyScope(bool& flag) : m_flag(flag), m_was(flag) { m_flag = true; }
    ~BusyScope() { m_flag = m_was; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& m_flag;
    bool m_was;
};

}  // namespace

void Application::StopLoading() {
    // Pending events run between the passes: the sites can be made anew
    // meanwhile, so they are counted again each time.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < m_sites->Count(); ++i) m_sites->Stop(i);
        if (wxTheApp) wxTheApp->Yield(true);
    }
}

void Application::BuildSites() { BuildSites(ShownSites()); }

void Application::BuildSites(std::vector<size_t> shown) {
    BusyScope busy(m_busy);
    StopLoading();
    // A site gone leaves the one that came into its place, or the last one.
    for (size_t k = 0; k < m_screens.size(); ++k) shown[k] = Screen::Nearest(SitesOf(k), shown[k]);
    ReleasePages();
    m_sites->Build(shown);
    PlaceSites(shown);
}

void Application::ApplySettings(const settings::Settings& before) {
    const settings::Settings& now = Config();
    for (auto& screen : m_screens) {
        screen->ApplyDisplaySettings();
        screen->SetLocked(now.locked);
        if (now.fullScreen != before.fullScreen) screen->SetFullScreen(now.fullScreen);
    }
    if (sites::NeedsRebuild(before, now)) {
        const std::vector<size_t> shownBefore = ShownSites();
        ReleasePages();
        AddScreens();
        const std::vector<size_t> placeOf = m_sites->Apply(before.sites, shownBefore);
        DropScreens();
        std::vector<size_t> shown;
        for (size_t site : shownBefore)
            shown.push_back(site < placeOf.size() && placeOf[site] != SIZE_MAX ? placeOf[site] : 0);
        // A new screen shows its first site.
        for (size_t k = shown.size(); k < m_screens.size(); ++k)
            shown.push_back(SitesOf(k).empty() ? 0 : SitesOf(k)[0]);
        shown.resize(m_screens.size());
        PlaceSites(shown);
    } else {
        m_sites->ApplyPageSettings();
    }
    if (now.monitors != before.monitors) MonitorsChanged();
    if (now.proxy != before.proxy || now.proxyIgnore != before.proxyIgnore) ApplyProxy();
    ReadHours();
    FollowHours();
    if (m_sources) m_sources->Applied(before);
    if (m_http) m_http->Apply();
}

// The password in a proxy's address never reaches the log.
void Application::ApplyProxy() {
    const settings::ProxySetting proxy = settings::ReadProxy(Config().proxy, Config().proxyIgnore);
    if (!proxy.error.empty())
        desktop::Log(desktop::LogLevel::Warning,
                     "Settings, [Settings] Proxy: not taken, " + proxy.error + "; the desktop's proxy stays.");
    else if (proxy.mode != settings::ProxySetting::Mode::System || !proxy.ignore.empty())
        desktop::Log(desktop::LogLevel::Info, "Pages reach the web through " + settings::ProxyForPeople(proxy) + ".");
    if (!m_services.setProxy) return;
    web::NetworkProxy engine;
    engine.mode = web::NetworkProxy::Mode(int(proxy.mode));
    engine.address = settings::ProxyWithoutUser(proxy);
    engine.host = proxy.host;
    engine.port = proxy.port;
    engine.user = proxy.user;
    engine.password = proxy.password;
    engine.ignore = proxy.ignore;
    m_services.setProxy(engine);
}

void Application::ReloadSettings() { m_sources->ReloadNow(); }

void Application::OpenSetup(bool sitesPage) {
    if (Locked()) return;
    BusyScope busy(m_busy);
    m_tick->Stop();
    StopLoading();
    // The dialog is destroyed on every way out, also when a step fails.
    struct DialogGuard {
        ui::SetupDialog* dialog;
        ~DialogGuard() { dialog->Destroy(); }
    } guard{new ui::SetupDialog(m_messages)};
    ui::SetupDialog& dialog = *guard.dialog;
    ui::WindowGeometry geometry(dialog);
    m_store->FormLoad(geometry);
    dialog.OpenOnPage(sitesPage);
    std::vector<wxString> monitors;
    for (size_t k = 0; k < m_screens.size(); ++k) monitors.push_back(MonitorName(k));
    dialog.SetScreenMonitors(monitors);
    dialog.Load(Config());
    dialog.SetEnforced([this](const wxString& key) { return m_store->Enforced(key); });
    ui::CentreOnScreen(dialog);
    if (dialog.ShowModal() == wxID_OK) {
        const settings::Settings before = Config();
        Config() = dialog.Values();
        for (settings::Site& site : Config().sites) site.address = sites::SiteAddress(site.address);
        SaveSettings();
        ApplySettings(before);
    }
    // The tick stood still while the dialog was open, the program did not.
    m_lastTick = -1;
    m_tick->Start(1000);
    m_store->FormSave(geometry);
}

void Application::OpenSiteHealth(Screen& from) { m_health->Open(&from.Window()); }

void Application::AddSite(Screen& on) {
    settings::Site site = settings::NewSite();
    for (size_t k = 0; k < m_screens.size(); ++k)
        if (m_screens[k].get() == &on) site.screen = int(k);
    Config().sites.push_back(site);
    SaveSettings();
    std::vector<size_t> shown = ShownSites();
    shown.at(size_t(site.screen)) = Config().sites.size() - 1;
    BuildSites(shown);
}

void Application::RemoveSite(size_t site) {
    std::vector<settings::Site>& list = Config().sites;
    // Each screen keeps a site of its own.
    if (site >= list.size() || SitesOf(ScreenIndexOf(site)).size() < 2) {
        Tell("There must be at least one site in the list.");
        return;
    }
    list.erase(list.begin() + long(site));
    SaveSettings();
    BuildSites();
}

}  // namespace app
