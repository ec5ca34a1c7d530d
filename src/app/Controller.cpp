// The application controller's behaviour.
#include "app/Controller.h"

#include "desktop/Application.h"
#include "desktop/BuildSettings.h"
#include "desktop/Log.h"
#include "ui/Hyperlink.h"
#include "ui/Messages.h"
#include "ui/Pointer.h"
#include "desktop/Shell.h"
#include "ui/WindowGeometry.h"
#include "ui/MainWindow.h"
#include "ui/SetupDialog.h"

#include <wx/app.h>

#include <algorithm>
#include <wx/clipbrd.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

namespace app {

namespace {

// The controller is busy for a scope: outside control waits meanwhile.
class BusyScope {
public:
    explicit BusyScope(bool& busy) : m_busy(busy), m_was(busy) { busy = true; }
    ~BusyScope() { m_busy = m_was; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& m_busy;
    bool m_was;
};

}  // namespace

using ui::TabPosition;
using ui::TabStyle;
using ui::TabStrip;

Controller::Controller(const ControllerServices& services)
    : m_services(services), m_shell(*services.shell), m_messages(*services.messages) {
    // The one shell of the program: the main window's, the controller's and
    // the one hyperlink labels and the About box open their targets with.
    ui::SetHyperlinkShell(&m_shell);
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
    m_timer = MakeTimer("automation");
    m_timer->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { AutomationTimerTick(); });
    m_timer->Start(1000);
    m_recoveryTimer = MakeTimer("recovery");
    m_recoveryTimer->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { RecoveryTimerTick(); });
    m_probeTimer = MakeTimer("probe");
    m_probeTimer->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { ProbeTimerTick(); });
    if (m_services.probeInterval > 0) m_probeTimer->Start(m_services.probeInterval);
    m_firstLoadTimer = MakeTimer("first loads");
    m_firstLoadTimer->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { FirstLoadTimerTick(); });
    if (m_services.setMemoryLimit) m_services.setMemoryLimit(Config().webProcessMemoryLimit);
    m_window->SetHotlistVisible(m_services.fileExists && m_services.fileExists(build::HotlistFileName()));
    WireEvents();
    m_ctrlKeyPressed = true;
    FormKeyChange(false, false);
    ApplyDisplaySettings();
    m_pointerTimer = MakeTimer("pointer");
    m_pointerTimer->Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        m_pointerHidden = true;
        ui::HidePointer(m_window, true);
    });
    if (Config().fullScreen || m_services.fullScreen) {
        Config().fullScreen = true;
        ApplyFullScreen(true);
    }
    BuildBrowsers();
    desktop::Log(desktop::LogLevel::Info,
                  wxString::Format("Settings read: %d sites, cycling %s, reloading %s.", SiteCount(),
                                   Config().cycleEnabled ? "on" : "off",
                                   Config().refreshEnabled ? "on" : "off"));
    if (!m_services.remoteBusName.empty()) {
        m_remote = std::make_unique<desktop::ControlBus>();
        m_remote->Start(m_services.remoteBusName, *this);
    }
}

Controller::~Controller() {
    ui::SetHyperlinkShell(nullptr);
    // Close() is the orderly end; this only makes sure no tick or browser
    // event reaches a controller that is going away.
    if (m_timer) m_timer->Stop();
    if (m_recoveryTimer) m_recoveryTimer->Stop();
    if (m_probeTimer) m_probeTimer->Stop();
    if (m_firstLoadTimer) m_firstLoadTimer->Stop();
    for (auto& browser : m_browsers) {
        browser->SetOnProgressChange(nullptr);
        browser->SetOnHealthChange(nullptr);
    }
}

settings::SettingsStore::SaveResult Controller::Close() {
    m_remote.reset();
    // The window outlives the controller a little: its last events reach nobody.
    m_windowKeys.reset();
    Tabs().SetOnMouseMove(nullptr);
    Tabs().SetOnChange(nullptr);
    m_healthTimer.reset();
    m_pointerTimer.reset();
    desktop::Log(desktop::LogLevel::Info,
                  "Ending: " + (m_endCause.empty() ? wxString("the window was closed") : m_endCause) + ".");
    m_timer.reset();
    m_recoveryTimer.reset();
    m_probeTimer.reset();
    m_firstLoadTimer.reset();
    for (auto& browser : m_browsers) browser->SetOnHealthChange(nullptr);
    TabStrip* tabs = &Tabs();
    for (int i = 0; i < SiteCount() && i < int(m_browsers.size()); ++i) {
        web::Browser& browser = Browser(i);
        // A site still waiting for its first load has no page to leave, and
        // a navigation now would start its web process just to end it.
        const bool waiting = std::find(m_waitingFirstLoads.begin(), m_waitingFirstLoads.end(), size_t(i)) !=
                             m_waitingFirstLoads.end();
        if (!waiting) browser.Navigate("about:blank");
        browser.SetOnProgressChange(nullptr);
        tabs->AlignChild(browser.Window(), TabStrip::Align::None);
        browser.Window()->SetSize(browser.Window()->GetSize().x, 0);
    }
    for (auto& browser : m_browsers) tabs->ForgetChild(browser->Window());
    m_browsers.clear();
    m_waitingFirstLoads.clear();
    ui::WindowGeometry geometry(*m_window);
    m_store->FormSave(geometry);
    const settings::SettingsStore::SaveResult saved = m_store->Close();
    LogSaved(saved);
    return saved;
}

void Controller::LogSaved(settings::SettingsStore::SaveResult result) {
    switch (result) {
        case settings::SettingsStore::SaveResult::Written: desktop::Log(desktop::LogLevel::Info, "Settings written."); break;
        case settings::SettingsStore::SaveResult::Locked:
            desktop::Log(desktop::LogLevel::Info, "Settings not written: the file is read-only.");
            break;
        case settings::SettingsStore::SaveResult::NotRead:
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

void Controller::WireEvents() {
    ui::MainWindow::Commands commands;
    // Key events of the form's own controls come through ApplicationMessage.
    commands.browserButton = [this](int tag) {
        // Captions and scope both from the Ctrl key as it is now: a change
        // while another window had the keyboard was never seen.
        FormKeyChange(wxGetKeyState(WXK_CONTROL), m_altKeyPressed);
        BrowserButtonClick(tag);
    };
    commands.allSitesMenu = [this](int tag) { AllSitesMenuClick(tag); };
    commands.tabMenu = [this](int tag) { TabMenuClick(tag); };
    commands.tabMenuPopup = [this] { TabMenuPopup(); };
    commands.setup = [this](bool sitesPage) { SetupMenuClick(sitesPage); };
    commands.exit = [this] { ExitMenuClick(); };
    commands.addressEnter = [this] { AddressKeyPress(13); };
    commands.siteHealth = [this] { SiteHealthMenuClick(); };
    commands.fullScreen = [this] { FullScreenMenuClick(); };
    m_window->SetCommands(std::move(commands));
    Tabs().SetOnChange([this] { TabChange(); });
    Tabs().SetOnMouseMove([this](int x, int y) { TabMouseMove(x, y); });
    WireKeys();
}

// ---------------------------------------------------------------------------
// Display settings and the browser set

void Controller::ApplyDisplaySettings() {
    ui::MainWindow& f = *m_window;
    const settings::Settings& reg = Config();

    using Place = settings::AddressBarPlace;
    using Shown = ui::MainWindow::AddressPlace;
    switch (reg.addressBar) {
        case Place::ButtonRow: f.PlaceAddressBar(Shown::ButtonRow); break;
        case Place::Top: f.PlaceAddressBar(Shown::Top); break;
        case Place::Bottom: f.PlaceAddressBar(Shown::Bottom); break;
        default: f.PlaceAddressBar(Shown::Hidden); break;
    }
    f.PlaceProgressBar(reg.progressBar == settings::ProgressBarPlace::Top);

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
    const int mode = int(reg.viewMode);
    if (mode >= 0 && mode < int(std::size(modes))) {
        if (modes[mode].style == TabStyle::Tabs) {
            tabs.SetStyle(TabStyle::Tabs);
            tabs.SetTabPosition(modes[mode].position);
        } else {
            tabs.SetTabPosition(TabPosition::Top);
            tabs.SetStyle(modes[mode].style);
        }
    }

    tabs.SetShowHint(reg.hintBrowserSelection);
    f.SetProgressShowHint(reg.hintProgressBar);
}

void Controller::BuildBrowsers() {
    const BusyScope busy(m_busy);
    m_timer->Stop();
    AllSitesMenuClick(int(BrowserCommand::Stop));

    TabStrip& tabs = Tabs();
    for (auto& browser : m_browsers) tabs.ForgetChild(browser->Window());
    m_browsers.clear();
    m_health.clear();
    m_recoveryTimer->Stop();
    m_firstLoadTimer->Stop();
    m_waitingFirstLoads.clear();
    m_firstLoadsUnderWay.clear();
    m_firstLoadStarted.clear();
    m_loadingAlone.reset();
    tabs.ClearTabs();

    const settings::Settings& reg = Config();
    const int count = SiteCount();
    if (m_previousSiteIndex > count - 1) m_previousSiteIndex = count - 1 > 0 ? count - 1 : 0;

    // One tab per site, made in one go: the strip is built once, not once per site.
    std::vector<wxString> titles;
    for (const settings::Site& site : reg.sites) titles.push_back(site.title);
    tabs.SetTabs(titles);
    for (int i = 0; i < count; ++i) {
        const int shared = sites::ProcessShareIndex(i, reg.sitesPerWebProcess, reg.maxWebProcesses);
        web::Browser* shareWith = shared >= 0 ? m_browsers[size_t(shared)].get() : nullptr;
        m_browsers.push_back(m_services.browsers(&tabs, shareWith));
        web::Browser& browser = *m_browsers.back();
        browser.SetOnProgressChange(
            [this](web::Browser* sender, int progress, int max) { BrowserProgressChange(sender, progress, max); });
        m_health.emplace_back();
        browser.SetOnHealthChange([this](web::Browser* sender, web::Browser::HealthEvent event) {
            BrowserHealthChange(sender, event);
        });
        browser.SetSilent(true);
        browser.SetOnUserInput([this](int functionKey) { return PageInput(functionKey); });
        tabs.AlignChild(browser.Window(), i == m_previousSiteIndex ? TabStrip::Align::Client
                                                                   : TabStrip::Align::TopZero);
    }
    // Every site loads from the start: the shown one first and alone, then
    // the others a number at a time.
    if (count > 0) {
        m_waitingFirstLoads.push_back(size_t(m_previousSiteIndex));
        m_loadingAlone = size_t(m_previousSiteIndex);
    }
    for (int i = 0; i < count; ++i) {
        if (i != m_previousSiteIndex) m_waitingFirstLoads.push_back(size_t(i));
    }
    ApplyZoom();
    FirstLoadTimerTick();
    SelectSite(m_previousSiteIndex);
    ApplyTimerRule();
    if (m_remote) {
        m_remote->NotifySitesChanged();
        m_remote->NotifyHealthChanged();
    }
}

void Controller::ApplyZoom() {
    for (size_t i = 0; i < m_browsers.size() && i < Config().sites.size(); ++i)
        m_browsers[i]->SetZoom(Config().sites[i].zoom.value_or(100) > 0 ? Config().sites[i].zoom.value_or(100) : 100);
}

std::vector<sites::SiteTiming> Controller::SiteTimings() const {
    std::vector<sites::SiteTiming> timings;
    for (const settings::Site& site : Config().sites)
        timings.push_back({site.showSeconds.value_or(-1), site.reloadSeconds.value_or(-1)});
    return timings;
}

void Controller::FirstLoadTimerTick() {
    if (!m_firstLoadTimer) return;
    // A first load counts against the limit until its page is no longer
    // loading; one that never ends stops counting after a while, so that a
    // hanging server does not hold the other sites back.
    const int64_t now = Now();
    constexpr int64_t kPatience = 10 * 1000;
    auto finished = [this, now](size_t i) {
        return i >= m_browsers.size() || !m_browsers[i]->Busy() || now - m_firstLoadStarted.at(i) > kPatience;
    };
    m_firstLoadsUnderWay.erase(std::remove_if(m_firstLoadsUnderWay.begin(), m_firstLoadsUnderWay.end(), finished),
                               m_firstLoadsUnderWay.end());
    // The page a person sees first does not share the processor with the
    // start of every other site's web process: it has it to itself until it
    // has loaded, or for a few seconds when its server is slow.
    constexpr int64_t kAlonePatience = 3 * 1000;
    if (m_loadingAlone && m_firstLoadStarted.count(*m_loadingAlone) > 0) {
        const size_t shown = *m_loadingAlone;
        const bool underWay = std::find(m_firstLoadsUnderWay.begin(), m_firstLoadsUnderWay.end(), shown) !=
                              m_firstLoadsUnderWay.end();
        if (!underWay || now - m_firstLoadStarted.at(shown) > kAlonePatience) m_loadingAlone.reset();
    }
    const size_t limit = m_loadingAlone ? 1 : size_t(std::max(m_services.concurrentFirstLoads, 1));
    // Starting a web process holds the window up for a moment (the sandbox
    // is set up and its bus proxy waited for): one start per turn of the
    // event loop, so that the window keeps answering between them.
    bool launched = false;
    size_t next = 0;
    while (!launched && next < m_waitingFirstLoads.size() && m_firstLoadsUnderWay.size() < limit) {
        const size_t i = m_waitingFirstLoads[next++];
        if (i >= m_browsers.size()) continue;
        m_firstLoadStarted[i] = now;
        m_firstLoadsUnderWay.push_back(i);
        m_browsers[i]->Navigate(HomeAddress(i));
        launched = true;
    }
    m_waitingFirstLoads.erase(m_waitingFirstLoads.begin(), m_waitingFirstLoads.begin() + long(next));
    const int interval = launched ? 1 : 100;
    if (m_waitingFirstLoads.empty()) m_firstLoadTimer->Stop();
    else if (!m_firstLoadTimer->IsRunning() || m_firstLoadTimer->GetInterval() != interval)
        m_firstLoadTimer->Start(interval);
}

wxString Controller::HomeAddress(size_t index) {
    // Files of earlier versions may hold addresses typed without a scheme.
    return sites::SiteAddress(Config().sites.at(index).address);
}

bool Controller::WaitingForFirstLoad(size_t index) const {
    return std::find(m_waitingFirstLoads.begin(), m_waitingFirstLoads.end(), index) != m_waitingFirstLoads.end();
}

void Controller::StartFirstLoadNow(size_t index, const wxString& address) {
    if (index >= m_browsers.size()) return;
    m_waitingFirstLoads.erase(std::remove(m_waitingFirstLoads.begin(), m_waitingFirstLoads.end(), index),
                              m_waitingFirstLoads.end());
    m_firstLoadStarted[index] = Now();
    if (std::find(m_firstLoadsUnderWay.begin(), m_firstLoadsUnderWay.end(), index) == m_firstLoadsUnderWay.end())
        m_firstLoadsUnderWay.push_back(index);
    m_browsers[index]->Navigate(address);
    if (m_waitingFirstLoads.empty() && m_firstLoadTimer) m_firstLoadTimer->Stop();
}

void Controller::NavigateSite(size_t index, const wxString& address) {
    // A person's choice of page replaces the site's turn in the first loads.
    if (WaitingForFirstLoad(index)) StartFirstLoadNow(index, address);
    else if (index < m_browsers.size()) m_browsers[index]->Navigate(address);
}

void Controller::TabChange() {
    const int i = CurrentSiteIndex();
    TabStrip& tabs = Tabs();
    if (i != m_previousSiteIndex) {
        if (m_previousSiteIndex < SiteCount() && m_previousSiteIndex < int(m_browsers.size())) {
            tabs.AlignChild(Browser(m_previousSiteIndex).Window(), TabStrip::Align::TopZero);
        }
        tabs.AlignChild(Browser(i).Window(), TabStrip::Align::Client);
        m_previousSiteIndex = i;
        m_window->DiscardTypedAddress();  // it was meant for the site shown before
    }
    // A site shown while it waits for its first load does not wait any longer.
    if (WaitingForFirstLoad(size_t(i))) {
        StartFirstLoadNow(size_t(i), HomeAddress(size_t(i)));
        m_loadingAlone = size_t(i);
    }
    BrowserProgressChange(&Browser(i), 0, 0);
    if (m_remote) m_remote->NotifyCurrentChanged();
}

void Controller::SelectSite(int index) {
    Tabs().SetTabIndex(index);
    TabChange();
}

int Controller::CurrentSiteIndex() const {
    const int index = Tabs().TabIndex();
    return index > 0 ? index : 0;
}

// ---------------------------------------------------------------------------
// Commands

void Controller::ProcessPendingMessages() {
    if (wxTheApp) wxTheApp->Yield(true);
}

void Controller::BrowserButtonClick(int tag) {
    if (tag < 1 || tag > 5) return;
    RunBrowserCommand(BrowserCommand(tag), m_ctrlKeyPressed ? Scope::AllSites : Scope::ThisSite);
}

void Controller::RunBrowserCommand(BrowserCommand command, Scope scope) {
    if (m_browsers.empty()) return;
    const bool all = scope == Scope::AllSites;
    const int current = CurrentSiteIndex();
    web::Browser& browser = Browser(current);
    switch (command) {
        case BrowserCommand::Back:
            try {
                browser.GoBack();
            } catch (...) {
                m_messages.Information("Can't go back in browser history.");
            }
            break;
        case BrowserCommand::Forward:
            try {
                browser.GoForward();
            } catch (...) {
                m_messages.Information("Can't go forward in browser history.");
            }
            break;
        case BrowserCommand::Home:
            if (all) {
                // A site still waiting goes home when its turn comes, as it would now.
                for (size_t i = 0; i < m_browsers.size(); ++i) {
                    if (!WaitingForFirstLoad(i)) m_browsers[i]->Navigate(HomeAddress(i));
                }
            } else {
                NavigateSite(size_t(current), HomeAddress(size_t(current)));
            }
            break;
        case BrowserCommand::Refresh:
            // A site still waiting for its first load has nothing to refresh:
            // its first load starts now.
            if (all) {
                for (size_t i = 0; i < m_browsers.size(); ++i) {
                    if (WaitingForFirstLoad(i)) {
                        StartFirstLoadNow(i, HomeAddress(i));
                        continue;
                    }
                    try {
                        m_browsers[i]->Refresh2();
                    } catch (...) {
                        m_messages.Information("Can't refresh " + Config().sites.at(i).title + ".");
                    }
                }
            } else if (WaitingForFirstLoad(size_t(current))) {
                StartFirstLoadNow(size_t(current), HomeAddress(size_t(current)));
            } else {
                try {
                    browser.Refresh2();
                } catch (...) {
                    m_messages.Information("Can't refresh this page.");
                }
            }
            break;
        case BrowserCommand::Stop:
            // Pending messages run between the passes, so the browsers can be
            // replaced meanwhile: look them up again by index each time.
            for (int pass = 0; pass < 2; ++pass) {
                if (all) {
                    for (size_t i = 0; i < m_browsers.size(); ++i) m_browsers[i]->Stop();
                } else if (current < int(m_browsers.size())) {
                    Browser(current).Stop();
                }
                ProcessPendingMessages();
            }
            break;
    }
}

void Controller::AllSitesMenuClick(int tag) {
    // Ctrl counts as let go once the command has run.
    m_ctrlKeyPressed = false;
    if (tag < 1 || tag > 5) return;
    RunBrowserCommand(BrowserCommand(tag), Scope::AllSites);
}

void Controller::TabMenuPopup() {
    // Opened over no tab (the strip's empty part), the menu acts on the site
    // shown: selecting "no tab" would show site 0 under another tab's highlight.
    if (m_mouseTabIndex >= 0) SelectSite(m_mouseTabIndex);
}

void Controller::TabMenuClick(int tag) {
    if (tag < 1 || tag > 6) return;
    RunSiteCommand(SiteCommand(tag));
}

void Controller::RunSiteCommand(SiteCommand command) {
    std::vector<settings::Site>& sites = Config().sites;
    const size_t current = size_t(CurrentSiteIndex());
    switch (command) {
        case SiteCommand::AddSite:
            sites.push_back(settings::NewSite());
            m_previousSiteIndex = SiteCount() - 1;
            SaveSettings();
            BuildBrowsers();
            break;
        case SiteCommand::RemoveSite:
            if (sites.size() < 2) {
                m_messages.Information("There must be at least one site in the list.");
                break;
            }
            sites.erase(sites.begin() + long(current));
            SaveSettings();
            BuildBrowsers();
            break;
        case SiteCommand::UpdateHome:
            sites.at(current).address = m_actualUrl;
            SaveSettings();
            if (m_remote) m_remote->NotifySitesChanged();
            break;
        case SiteCommand::UpdateTitle:
            SetSiteTitle(m_actualTitle);
            SaveSettings();
            break;
        case SiteCommand::OpenInBrowser:
            m_shell.OpenWebAddress(m_actualUrl);
            break;
        case SiteCommand::CopyUrl:
            if (wxTheClipboard->Open()) {
                wxTheClipboard->Clear();
                wxTheClipboard->SetData(new wxTextDataObject(m_actualUrl));
                wxTheClipboard->Flush();
                wxTheClipboard->Close();
            }
            break;
    }
}

void Controller::SetSiteTitle(const wxString& title) {
    const int current = CurrentSiteIndex();
    Config().sites.at(size_t(current)).title = title;
    Tabs().SetTabCaption(current, title);
    if (m_remote) m_remote->NotifySitesChanged();
}

void Controller::AddressKeyPress(int key) {
    if (key != 13 || m_browsers.empty()) return;
    const wxString address = sites::AddressToLoad(m_window->AddressText());
    if (!address.empty()) NavigateSite(size_t(CurrentSiteIndex()), address);
}

void Controller::ExitMenuClick() {
    if (m_endCause.empty()) m_endCause = "Exit";
    m_window->Close();
}

// ---------------------------------------------------------------------------
// Setup dialog

void Controller::SetupMenuClick(bool sitesPage) {
    const BusyScope busy(m_busy);
    m_timer->Stop();
    AllSitesMenuClick(int(BrowserCommand::Stop));
    ProcessPendingMessages();
    AllSitesMenuClick(int(BrowserCommand::Stop));
    ProcessPendingMessages();

    // The dialog is destroyed on every way out, also when a step fails.
    struct DialogGuard {
        ui::SetupDialog* dialog;
        ~DialogGuard() { dialog->Destroy(); }
    } guard{new ui::SetupDialog(m_messages)};
    ui::SetupDialog& d = *guard.dialog;
    settings::SettingsStore& store = Store();

    ui::WindowGeometry geometry(d);
    store.FormLoad(geometry);
    d.OpenOnPage(sitesPage);
    d.Load(Config());

    ui::CentreOnScreen(d);
    if (d.ShowModal() == wxID_OK) {
        settings::Settings values = d.Values();
        for (settings::Site& site : values.sites) site.address = sites::SiteAddress(site.address);
        const settings::Settings before = Config();
        Config() = values;
        ApplyDisplaySettings();
        SaveSettings();
        // Sites grouped anew into web processes need browsers made anew.
        if (sites::NeedsRebuild(before, values)) {
            BuildBrowsers();
        } else {
            ApplyZoom();
            ApplyTimerRule();
        }
    } else {
        ApplyTimerRule();
    }
    store.FormSave(geometry);
}

// ---------------------------------------------------------------------------
// Page progress and the tab hint

void Controller::BrowserProgressChange(web::Browser* sender, int progress, int progressMax) {
    // A load that starts or ends changes the site's state ("loading").
    if (m_remote && sender != nullptr && (progress == 0 || progress >= progressMax) && progressMax > 0)
        m_remote->NotifyHealthChanged();
    const int current = CurrentSiteIndex();
    if (current >= int(m_browsers.size()) || sender != m_browsers[size_t(current)].get()) return;
    ui::MainWindow& f = *m_window;
    // The address box takes typing while a page loads, as in any browser;
    // what a person types there stays (MainWindow::SetAddressText).
    if (progress >= progressMax) {
        // What a page names itself may reach the settings file, the log and
        // the bus: a title of a sensible length, an address as long as an
        // address can usefully be.
        m_actualUrl = desktop::Capped(sender->LocationURL(), desktop::kAddressLimit);
        m_actualTitle = desktop::Capped(sender->LocationName());
        f.SetAddressText(m_actualUrl);
        settings::Site& site = Config().sites.at(size_t(current));
        if (sites::ShouldNameSite(site.title, m_actualTitle)) {
            // The address first: naming the site announces both.
            site.address = m_actualUrl;
            SetSiteTitle(m_actualTitle);
            SaveSettings();
        }
    }
    if (progressMax > 0) f.SetProgressHint(sites::ProgressHint(progress, progressMax));
    f.ShowProgress(progress, progressMax,
                   progress != progressMax && Config().progressBar != settings::ProgressBarPlace::Hidden);
}

void Controller::TabMouseMove(int x, int y) {
    TabStrip& tabs = Tabs();
    m_mouseTabIndex = tabs.IndexOfTabAt(x, y);
    if (m_mouseTabIndex < 0 || m_mouseTabIndex >= int(m_browsers.size())) {
        tabs.SetHint(wxString());  // over no tab: no site to describe
        return;
    }
    const settings::Settings& reg = Config();
    const size_t i = size_t(m_mouseTabIndex);
    using desktop::Capped;
    wxString hint = sites::TabHint(Capped(reg.sites.at(i).title), Capped(reg.sites.at(i).address),
                                   Capped(m_browsers[i]->LocationName()), Capped(m_browsers[i]->LocationURL()));
    if (i < m_health.size() && m_health[i].InTrouble()) {
        hint = sites::TroubleText(m_health[i], Now(), WallNow(), m_browsers[i]->LastLoadError()) + "\n" + hint;
    }
    tabs.SetHint(sites::HintForScreen(hint));
}

// ---------------------------------------------------------------------------
// Automation timer

void Controller::ApplyTimerRule() {
    if (!m_timer) return;
    const settings::Settings& reg = Config();
    bool ownReloads = false;
    for (const sites::SiteTiming& site : SiteTimings()) ownReloads = ownReloads || site.reloadSeconds > 0;
    if (reg.refreshEnabled || reg.cycleEnabled || ownReloads || Paused()) {
        if (!m_timer->IsRunning()) m_timer->Start(1000);
    } else {
        m_timer->Stop();
    }
}

void Controller::AutomationTimerTick() {
    m_timer->Stop();
    try {
        const settings::Settings& reg = Config();
        const sites::AutomationSettings settings{reg.refreshEnabled, reg.refreshInterval, reg.cycleEnabled,
                                                 reg.cycleInterval};
        const int current = CurrentSiteIndex();
        const sites::SiteTickDue due = sites::CountSiteTick(m_counters, settings, SiteTimings(), current, Paused());
        for (size_t i : due.reload) {
            if (i >= m_browsers.size()) continue;
            try {
                m_browsers[i]->Refresh2();
            } catch (...) {
                // Unattended work fails silently.
            }
        }
        if (due.cycle) {
            std::vector<bool> troubled;
            for (const auto& health : m_health) troubled.push_back(health.InTrouble());
            troubled.resize(reg.sites.size(), false);
            SelectSite(sites::NextSiteToShow(current, troubled, reg.cycleSkipsTroubled));
        }
        ShowPauseState();
    } catch (...) {
        ApplyTimerRule();
        throw;
    }
    ApplyTimerRule();
}

// ---------------------------------------------------------------------------
// Pausing on a person's input

bool Controller::Paused() const { return m_pausedUntil >= 0 && Now() < m_pausedUntil; }

void Controller::UserInput() {
    const int seconds = Config().pauseSeconds;
    if (seconds <= 0) return;
    const bool was = Paused();
    m_pausedUntil = Now() + int64_t(seconds) * 1000;
    if (!was) {
        ShowPauseState();
        ApplyTimerRule();
    }
}

void Controller::ShowPauseState() {
    if (m_pausedUntil >= 0 && !Paused()) m_pausedUntil = -1;
    const int left = Paused() && Config().cycleEnabled ? int((m_pausedUntil - Now() + 999) / 1000) : 0;
    m_window->ShowPause(left);
}

// ---------------------------------------------------------------------------
// Keyboard

void Controller::FormKeyChange(bool ctrl, bool alt) {
    if (ctrl == m_ctrlKeyPressed && alt == m_altKeyPressed) return;
    m_ctrlKeyPressed = ctrl;
    m_altKeyPressed = alt;
    const auto captions = sites::ToolCaptions(ctrl, alt);
    m_window->SetToolCaptions(std::vector<wxString>(captions.begin(), captions.end()));
}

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
        FullScreenMenuClick();
        return 1;  // taken
    }
    // Keys typed into the current page belong to the page alone.
    const int current = CurrentSiteIndex();
    if (current < int(m_browsers.size()) && m_browsers[size_t(current)]->Contains(window)) return -1;
    auto& key = static_cast<wxKeyEvent&>(event);
    // The state a window reports with the key of a modifier itself differs
    // between platforms; the key and the event type say it for certain.
    bool ctrl = key.ControlDown();
    bool alt = key.AltDown();
    const int code = key.GetKeyCode();
    if (code == WXK_CONTROL || code == WXK_RAW_CONTROL) ctrl = type == wxEVT_KEY_DOWN;
    if (code == WXK_ALT) alt = type == wxEVT_KEY_DOWN;
    FormKeyChange(ctrl, alt);
    return -1;
}

int Controller::IndexOf(const web::Browser* browser) const {
    for (size_t i = 0; i < m_browsers.size(); ++i) {
        if (m_browsers[i].get() == browser) return int(i);
    }
    return -1;
}

std::unique_ptr<wxTimer> Controller::MakeTimer(const wxString& purpose) const {
    if (m_services.makeTimer) return m_services.makeTimer(purpose);
    return std::make_unique<wxTimer>();
}

std::time_t Controller::WallNow() const {
    if (m_services.wallClock) return m_services.wallClock();
    return std::time(nullptr);
}

void Controller::LogSite(int index, desktop::LogLevel level, const wxString& text) const {
    const settings::Settings& reg = Config();
    if (index < 0 || index >= SiteCount()) return;
    desktop::Log(level, desktop::Capped(reg.sites[size_t(index)].title) + " (" +
                             desktop::Capped(reg.sites[size_t(index)].address) + "): " + text);
}

int64_t Controller::Now() const {
    if (m_services.milliseconds) return m_services.milliseconds();
    return wxGetLocalTimeMillis().GetValue();
}

void Controller::BrowserHealthChange(web::Browser* sender, web::Browser::HealthEvent event) {
    using HealthEvent = web::Browser::HealthEvent;
    const int index = IndexOf(sender);
    if (index < 0 || index >= int(m_health.size())) return;
    sites::SiteHealth& health = m_health[size_t(index)];
    const bool wasInTrouble = health.InTrouble();
    switch (event) {
        case HealthEvent::Loaded: health.Loaded(Now()); break;
        case HealthEvent::LoadFailed: health.LoadFailed(Now(), sender->LastLoadError()); break;
        case HealthEvent::ProcessEnded: health.ProcessEnded(Now(), sender->LastEndReason()); break;
        // A page that did not answer the regular question has not answered
        // since it was asked.
        case HealthEvent::Unresponsive: health.Unresponsive(m_probeAskedAt >= 0 ? m_probeAskedAt : Now()); break;
        case HealthEvent::Responsive: health.Responsive(); break;
    }
    using desktop::LogLevel;
    const wxString trouble = sites::TroubleText(health, Now(), WallNow(), sender->LastLoadError());
    switch (event) {
        case HealthEvent::Loaded:
            if (wasInTrouble) LogSite(index, LogLevel::Info, "recovered");
            else LogSite(index, LogLevel::Debug, "loaded");
            break;
        case HealthEvent::LoadFailed:
            LogSite(index, LogLevel::Warning, "load failed: " + sender->LastLoadError() + ". " + trouble);
            break;
        case HealthEvent::ProcessEnded: LogSite(index, LogLevel::Warning, "web process ended. " + trouble); break;
        case HealthEvent::Unresponsive: LogSite(index, LogLevel::Info, "not answering"); break;
        case HealthEvent::Responsive: LogSite(index, LogLevel::Info, "answering again"); break;
    }
    UpdateRecovery(index);
    if (m_remote) m_remote->NotifyHealthChanged();
    // A crashed page comes back at once, from the event loop rather than
    // from inside the engine's signal.
    if (event == HealthEvent::ProcessEnded) m_recoveryTimer->StartOnce(10);
}

void Controller::RecoveryTimerTick() {
    if (!m_recoveryTimer) return;
    const int64_t now = Now();
    // When many pages are slow to answer at once, the machine is busy (many
    // sites starting, a swap storm) rather than each page hung: none is
    // ended until most of them answer again.
    const size_t notAnswering = size_t(std::count_if(m_health.begin(), m_health.end(),
                                                     [](const sites::SiteHealth& h) { return h.NotAnswering(); }));
    const bool machineBusy = notAnswering > 3 && notAnswering * 10 > m_health.size();
    for (size_t i = 0; i < m_health.size() && i < m_browsers.size(); ++i) {
        sites::SiteHealth& health = m_health[i];
        web::Browser& browser = *m_browsers[i];
        if (!machineBusy && health.TakeHung(now, m_services.hungLimit)) browser.TerminateProcess();
        if (health.TakeDueReload(now)) {
            // The page it was showing, or its home when it never had one.
            wxString address = browser.LocationURL();
            if (address.empty() && int(i) < SiteCount()) address = HomeAddress(i);
            browser.Navigate(address);
        }
        UpdateRecovery(int(i));
    }
}

void Controller::ProbeTimerTick() {
    // A page still silent now has not answered since the previous question.
    m_probeAskedAt = m_lastProbe;
    for (auto& browser : m_browsers) browser->Probe();
    m_probeAskedAt = -1;
    m_lastProbe = Now();
}

void Controller::UpdateRecovery(int index) {
    Tabs().SetTabWarning(index, m_health[size_t(index)].InTrouble());
    RefreshTabHint();
    bool pending = false;
    for (const auto& health : m_health) pending = pending || health.HasPendingWork();
    if (pending && !m_recoveryTimer->IsRunning()) m_recoveryTimer->Start(1000);
    if (!pending && m_recoveryTimer->IsRunning()) m_recoveryTimer->Stop();
}

// ---------------------------------------------------------------------------
// Full screen

void Controller::FullScreenMenuClick() {
    settings::Settings& reg = Config();
    reg.fullScreen = !reg.fullScreen;
    ApplyFullScreen(reg.fullScreen);
}

void Controller::ApplyFullScreen(bool fullScreen) {
    m_window->SetFullScreen(fullScreen);
    PointerMoved();
}

void Controller::PointerMoved() {
    if (!m_pointerTimer) return;
    if (m_pointerHidden) {
        m_pointerHidden = false;
        ui::HidePointer(m_window, false);
    }
    if (m_window->FullScreen()) m_pointerTimer->StartOnce(3000);
    else m_pointerTimer->Stop();
}

bool Controller::PageInput(int functionKey) {
    if (functionKey == 11) {
        FullScreenMenuClick();
        return true;
    }
    if (functionKey == 0) PointerMoved();
    UserInput();
    return false;
}

// ---------------------------------------------------------------------------
// Site health window

void Controller::SiteHealthMenuClick() {
    if (!m_healthWindow) {
        m_healthWindow = new ui::HealthWindow(m_window);
        m_healthWindow->SetOnReload([this](int index) { Reload(index); });
        m_healthWindow->SetOnClose([this] {
            if (m_healthTimer) m_healthTimer->Stop();
        });
        m_healthWindow->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
            event.Skip();
            if (event.GetEventObject() == m_healthWindow) m_healthWindow = nullptr;
        });
        m_healthTimer = MakeTimer("health window");
        m_healthTimer->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { UpdateHealthWindow(); });
    }
    UpdateHealthWindow();
    m_healthWindow->Show();
    m_healthWindow->Raise();
    m_healthTimer->Start(1000);
}

void Controller::UpdateHealthWindow() {
    if (!m_healthWindow) return;
    const settings::Settings& reg = Config();
    const int64_t now = Now();
    const std::time_t wall = WallNow();
    std::vector<ui::HealthRow> rows;
    for (size_t i = 0; i < m_browsers.size() && i < m_health.size() && i < reg.sites.size(); ++i) {
        const sites::SiteHealth& health = m_health[i];
        web::Browser& browser = *m_browsers[i];
        ui::HealthRow row;
        row.title = desktop::Capped(reg.sites[i].title);
        row.address = desktop::Capped(desktop::WithoutCredentials(reg.sites[i].address));
        row.state = sites::StateText(health, browser.Busy());
        row.lastGoodLoad = health.LastGoodLoad() >= 0 ? sites::ClockText(health.LastGoodLoad(), now, wall)
                                                      : wxString("never");
        row.failures = wxString::Format("%d", health.Failures());
        row.lastReason = desktop::Capped(health.LastFailure());
        const long long memory = browser.ProcessMemory();
        row.memory = memory > 0 ? wxString::Format("%lld MB", memory >> 20) : wxString();
        // Sites in one process show its figure once each, marked as shared.
        const int process = browser.WebProcessId();
        const bool shared = process > 0 && std::any_of(m_browsers.begin(), m_browsers.end(), [&](const auto& other) {
            return other.get() != &browser && other->WebProcessId() == process;
        });
        if (shared && memory > 0) row.memory = "shared: " + row.memory;
        rows.push_back(row);
    }
    m_healthWindow->SetRows(rows);
}

// ---------------------------------------------------------------------------
// Control from outside

void Controller::RefuseWhileBusy() const {
    if (m_busy) throw desktop::UserError("Tab Carousel is busy (its setup dialog is open or its sites are being set up); try again later");
}

void Controller::Next() {
    RefuseWhileBusy();
    if (m_browsers.empty()) return;
    SelectSite(sites::NextSiteIndex(CurrentSiteIndex(), int(m_browsers.size())));
}

void Controller::Previous() {
    RefuseWhileBusy();
    if (m_browsers.empty()) return;
    const int current = CurrentSiteIndex();
    SelectSite(current > 0 ? current - 1 : int(m_browsers.size()) - 1);
}

bool Controller::Select(int index) {
    RefuseWhileBusy();
    if (index < 0 || index >= int(m_browsers.size())) return false;
    SelectSite(index);
    return true;
}

bool Controller::Reload(int index) {
    RefuseWhileBusy();
    if (index < 0 || index >= int(m_browsers.size())) return false;
    web::Browser& browser = Browser(index);
    if (WaitingForFirstLoad(size_t(index))) {
        StartFirstLoadNow(size_t(index), HomeAddress(size_t(index)));
        return true;
    }
    try {
        browser.Refresh2();
    } catch (...) {
        // A site that never showed a page loads its home.
        browser.Navigate(HomeAddress(size_t(index)));
    }
    return true;
}

void Controller::ReloadAll() {
    RefuseWhileBusy();
    for (int i = 0; i < int(m_browsers.size()); ++i) Reload(i);
}

void Controller::Pause(int seconds) {
    RefuseWhileBusy();
    m_pausedUntil = Now() + int64_t(std::max(seconds, 1)) * 1000;
    ShowPauseState();
    ApplyTimerRule();
}

void Controller::Resume() {
    RefuseWhileBusy();
    m_pausedUntil = -1;
    ShowPauseState();
    ApplyTimerRule();
}

std::vector<desktop::RemoteSite> Controller::Sites() const {
    const settings::Settings& reg = Config();
    std::vector<desktop::RemoteSite> sites;
    for (int i = 0; i < SiteCount(); ++i) {
        sites.push_back({desktop::Capped(reg.sites[size_t(i)].title).utf8_string(),
                         desktop::Capped(reg.sites[size_t(i)].address).utf8_string()});
    }
    return sites;
}

int Controller::Current() const { return m_browsers.empty() ? -1 : CurrentSiteIndex(); }

std::vector<desktop::RemoteSiteHealth> Controller::Health() const {
    using sites::SiteState;
    std::vector<desktop::RemoteSiteHealth> out;
    for (size_t i = 0; i < m_health.size() && i < m_browsers.size(); ++i) {
        const sites::SiteHealth& health = m_health[i];
        desktop::RemoteSiteHealth site;
        switch (sites::StateOf(health, m_browsers[i]->Busy())) {
            case sites::SiteState::Loaded: site.state = desktop::RemoteSiteState::Loaded; break;
            case sites::SiteState::Loading: site.state = desktop::RemoteSiteState::Loading; break;
            case sites::SiteState::WaitingToRetry: site.state = desktop::RemoteSiteState::WaitingToRetry; break;
            case sites::SiteState::Hung: site.state = desktop::RemoteSiteState::Hung; break;
            case sites::SiteState::Crashed: site.state = desktop::RemoteSiteState::Crashed; break;
        }
        // From one fixed pair of clocks, so that the same load always reads the same second.
        if (health.LastGoodLoad() >= 0)
            site.lastGoodLoad = int64_t(m_wallAtStart) + (health.LastGoodLoad() - m_steadyAtStart) / 1000;
        site.failures = uint32_t(health.Failures());
        out.push_back(site);
    }
    return out;
}

}  // namespace app
