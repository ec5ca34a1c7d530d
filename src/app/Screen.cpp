// A screen's window and what it shows: its sites in tabs, the site shown and
// its address, the look the settings ask for, full screen, and what a change
// of a site shows on its tab.
#include "app/Screen.h"

#include "desktop/Application.h"
#include "desktop/Log.h"
#include "sites/SiteRules.h"
#include "ui/MainWindow.h"
#include "ui/Monitors.h"
#include "ui/Pointer.h"
#include "ui/WindowKeys.h"
#include "ui/WindowTexts.h"

#include <wx/utils.h>

#include <algorithm>

namespace app {

using Kind = sites::SiteChange::Kind;

Screen::Screen(ScreenHost& host, sites::SiteSet& sites, settings::Settings& settings, const Services& services)
    : m_host(host),
      m_siteSet(sites),
      m_settings(settings),
      m_clock(*services.clock),
      m_shell(*services.shell),
      m_pause(services.clock->Now()),
      m_inHours(services.inHours) {
    m_window = new ui::MainWindow(m_shell);
    m_window->SetTitle(desktop::ApplicationTitle());
    m_window->SetHotlistVisible(services.hotlist);
    WireWindow();
    m_window->SetModifiers(false, false);
    ApplyDisplaySettings();
    auto timer = services.makeTimer ? services.makeTimer("pointer") : std::make_unique<wxTimer>();
    m_pointer = std::make_unique<ui::PointerHider>(m_window, std::move(timer));
}

Screen::~Screen() {
    Detach();
    m_window->Destroy();
}

void Screen::Detach() {
    // The window outlives the screen a little: its last events reach nobody.
    m_detached = true;
    m_windowKeys.reset();
    Tabs().SetOnMouseMove(nullptr);
    Tabs().SetOnChoose(nullptr);
    m_window->SetCommands({});
}

ui::TabStrip& Screen::Tabs() const { return m_window->Tabs(); }

wxWindow* Screen::PageParent() const { return &Tabs(); }

void Screen::WireWindow() {
    ui::MainWindow::Commands commands;
    // Key events of the window's own controls come through OnWindowEvent.
    commands.browserCommand = [this](ui::BrowserCommand command, ui::Scope scope) {
        RunBrowserCommand(command, scope);
    };
    commands.siteCommand = [this](ui::SiteCommand command) { RunSiteCommand(command); };
    commands.tabMenuOpening = [this] { TabMenuOpening(); };
    commands.setup = [this](bool sitesPage) { m_host.OpenSetup(sitesPage); };
    commands.exit = [this] { m_host.Exit(); };
    commands.addressEnter = [this] { LoadTypedAddress(); };
    commands.siteHealth = [this] { m_host.OpenSiteHealth(*this); };
    commands.fullScreen = [this] { ToggleFullScreen(); };
    m_window->SetCommands(std::move(commands));
    Tabs().SetOnChoose([this](int tab) { Show(m_sites.at(size_t(tab))); });
    Tabs().SetOnMouseMove([this](int x, int y) { OnTabMouseMove(x, y); });
    WireKeys();
}

void Screen::Tell(ScreenChange change) {
    for (const Listener& listener : m_listeners) listener(*this, change);
}

// ---------------------------------------------------------------------------
// The sites and the one shown

int Screen::TabOf(size_t site) const {
    const auto found = m_tabs.find(site);
    return found == m_tabs.end() ? -1 : found->second;
}

void Screen::ReleasePages() { Tabs().SetPages({}); }

size_t Screen::Nearest(const std::vector<size_t>& sites, size_t site) {
    if (sites.empty() || std::find(sites.begin(), sites.end(), site) != sites.end()) return site;
    const auto after = std::upper_bound(sites.begin(), sites.end(), site);
    return after == sites.begin() ? sites.front() : *(after - 1);
}

void Screen::SetSites(std::vector<size_t> sites, size_t shown) {
    m_sites = std::move(sites);
    m_tabs.clear();
    for (size_t tab = 0; tab < m_sites.size(); ++tab) m_tabs[m_sites[tab]] = int(tab);
    shown = Nearest(m_sites, shown);
    if (!m_placed) shown = FirstInHours(shown);
    m_placed = true;
    // One tab per site, made in one go: the strip is built once, not once per site.
    std::vector<wxString> titles;
    std::vector<wxWindow*> pages;
    for (size_t site : m_sites) {
        titles.push_back(m_siteSet.Snapshot(site).title);
        pages.push_back(m_siteSet.Page(site));
    }
    Tabs().SetTabs(titles);
    Tabs().SetPages(pages);
    for (size_t tab = 0; tab < m_sites.size(); ++tab) Tabs().SetTabWarning(int(tab), m_siteSet.InTrouble(m_sites[tab]));
    m_shown = SIZE_MAX;  // another list: whatever it shows is news
    if (!m_sites.empty()) Show(shown);
}

size_t Screen::FirstInHours(size_t from) const {
    const int start = std::max(TabOf(from), 0);
    for (size_t step = 0; step < m_sites.size(); ++step) {
        const size_t site = m_sites[(size_t(start) + step) % m_sites.size()];
        if (InHours(site)) return site;
    }
    return from;
}

void Screen::Show(size_t site) {
    const int tab = TabOf(site);
    if (tab < 0) return;
    const bool changed = site != m_shown;
    if (changed) {
        m_shown = site;
        m_shownFor = 0;
        m_window->DiscardTypedAddress();  // it was meant for the site shown before
    }
    Tabs().SelectTab(tab);
    m_siteSet.Shown(site);
    ShowAddress(m_siteSet.Snapshot(site));
    m_window->ShowProgress(0, 0, false);
    if (changed) Tell(ScreenChange::Shown);
}

void Screen::ShowNext() {
    if (m_sites.empty()) return;
    Show(m_sites[size_t(sites::NextSiteIndex(TabOf(m_shown), int(m_sites.size())))]);
}

void Screen::ShowPrevious() {
    if (m_sites.empty()) return;
    const int tab = TabOf(m_shown);
    Show(m_sites[tab > 0 ? size_t(tab - 1) : m_sites.size() - 1]);
}

void Screen::ShowAddress(const sites::SiteSnapshot& site) {
    // What a page names itself may reach the settings file, the log and the
    // bus: a title of a sensible length, an address as long as an address
    // can usefully be.
    m_actualUrl = desktop::Capped(site.location, desktop::kAddressLimit);
    m_actualTitle = desktop::Capped(site.pageTitle);
    m_window->SetAddressText(m_actualUrl);
    // A new site takes its page's title, and the address with it: the one notice carries both.
    if (!sites::ShouldNameSite(site.title, m_actualTitle)) return;
    m_siteSet.Rename(site.index, m_actualTitle, m_actualUrl);
    m_host.SaveSettings();
}

// ---------------------------------------------------------------------------
// What a site's change shows here

void Screen::OnSiteChange(const sites::SiteChange& change) {
    const int tab = TabOf(change.site.index);
    if (tab < 0) return;
    switch (change.kind) {
        case Kind::Health:
            Tabs().SetTabWarning(tab, change.site.health.InTrouble());
            RefreshTabHint();
            break;
        case Kind::Renamed:
            Tabs().SetTabCaption(tab, change.site.title);
            RefreshTabHint();
            break;
        case Kind::LoadFinished:
            // The address box shows where the shown site's page is now.
            if (change.site.index == m_shown) ShowAddress(change.site);
            break;
        case Kind::BrowserMade: Tabs().SetPage(tab, m_siteSet.Page(change.site.index)); break;
        case Kind::LoadStarted: break;
    }
}

void Screen::OnProgress(size_t site, int progress, int progressMax) {
    if (site != m_shown) return;
    if (progressMax > 0) m_window->SetProgressHint(ui::ProgressHint(progress, progressMax));
    m_window->ShowProgress(progress, progressMax,
                           progress != progressMax && m_settings.progressBar != settings::ProgressBarPlace::Hidden);
}

void Screen::OnTabMouseMove(int x, int y) {
    m_mouseTab = Tabs().IndexOfTabAt(x, y);
    if (m_mouseTab < 0 || size_t(m_mouseTab) >= m_sites.size()) {
        Tabs().SetHint(wxString());  // over no tab: no site to describe
        return;
    }
    const sites::SiteSnapshot site = m_siteSet.Snapshot(m_sites[size_t(m_mouseTab)]);
    using desktop::Capped;
    wxString hint = ui::TabHint(Capped(site.title), Capped(site.home), Capped(site.pageTitle), Capped(site.location));
    if (site.health.InTrouble())
        hint = sites::TroubleText(site.health, Now(), m_clock.WallNow(), site.loadError) + "\n" + hint;
    Tabs().SetHint(ui::HintForScreen(hint));
}

void Screen::RefreshTabHint() {
    // The tab hint again, for the tab under the pointer now: a hint whose
    // text is no longer true is replaced, one over no tab goes.
    if (Tabs().Hint().empty()) return;
    const wxPoint at = Tabs().ScreenToClient(wxGetMousePosition());
    OnTabMouseMove(at.x, at.y);
}

// ---------------------------------------------------------------------------
// The look, the lock and full screen

void Screen::ApplyDisplaySettings() {
    ui::MainWindow& window = *m_window;
    using Place = settings::AddressBarPlace;
    using Shown = ui::MainWindow::AddressPlace;
    switch (m_settings.addressBar) {
        case Place::ButtonRow: window.PlaceAddressBar(Shown::ButtonRow); break;
        case Place::Top: window.PlaceAddressBar(Shown::Top); break;
        case Place::Bottom: window.PlaceAddressBar(Shown::Bottom); break;
        default: window.PlaceAddressBar(Shown::Hidden); break;
    }
    window.PlaceProgressBar(m_settings.progressBar == settings::ProgressBarPlace::Top);
    // View modes 0 to 5; any other value leaves the tabs as they are. The
    // property that makes the other one legal goes first (a button style
    // needs the tabs at the top, a side needs the tab style), so any mode
    // can follow any other.
    using ui::TabPosition;
    using ui::TabStyle;
    static const std::pair<TabStyle, TabPosition> modes[] = {
        {TabStyle::Buttons, TabPosition::Top}, {TabStyle::FlatButtons, TabPosition::Top},
        {TabStyle::Tabs, TabPosition::Top},    {TabStyle::Tabs, TabPosition::Bottom},
        {TabStyle::Tabs, TabPosition::Left},   {TabStyle::Tabs, TabPosition::Right},
    };
    const int mode = int(m_settings.viewMode);
    if (mode >= 0 && mode < int(std::size(modes))) {
        const auto [style, position] = modes[mode];
        if (style == TabStyle::Tabs) {
            Tabs().SetStyle(style);
            Tabs().SetTabPosition(position);
        } else {
            Tabs().SetTabPosition(position);
            Tabs().SetStyle(style);
        }
    }
    Tabs().SetShowHint(m_settings.hintBrowserSelection);
    window.SetProgressShowHint(m_settings.hintProgressBar);
}

void Screen::SetLocked(bool locked) { m_window->SetLocked(locked); }

bool Screen::FullScreen() const { return m_onMonitor && Waiting() ? m_fullScreenLater : m_window->FullScreen(); }

void Screen::SetFullScreen(bool fullScreen) {
    m_settings.fullScreen = fullScreen;
    if (fullScreen == FullScreen()) return;
    // Full screen shows a hidden window: a screen waiting for its monitor
    // keeps the wish until the monitor comes.
    if (m_onMonitor && Waiting()) m_fullScreenLater = fullScreen;
    else m_window->SetFullScreen(fullScreen);
    if (fullScreen && m_onMonitor && m_monitor >= 0) ui::PlaceOnMonitor(*m_window, m_monitor, true);
    m_pointer->Moved(fullScreen);
    Tell(ScreenChange::FullScreen);
}

void Screen::ToggleFullScreen() {
    // A locked kiosk in full screen stays there: F11 would show the way out.
    if (Locked() && FullScreen()) return;
    SetFullScreen(!FullScreen());
}

}  // namespace app
