// The application controller's behaviour.
#include "controller/ControllerMain.h"

#include "kit/KitApplication.h"
#include "kit/KitBuildSettings.h"
#include "platform/Log.h"
#include "platform/Messages.h"
#include "platform/Pointer.h"
#include "platform/Shell.h"
#include "platform/WindowGeometry.h"
#include "view/ViewMain.h"
#include "view/ViewSetup.h"

#include <wx/app.h>

#include <algorithm>
#include <wx/clipbrd.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

namespace controller {

namespace {

// The controller is busy for a scope: outside control waits meanwhile.
class TBusy {
public:
    // The value found is remembered rather than assumed to be false, because scopes nest: the
    // setup dialog holds one while BuildBrowsers opens another. When the inner one ends, the flag
    // goes back to true and outside control is still refused until the dialog's own scope ends.
    explicit TBusy(bool& busy) : m_busy(busy), m_was(busy) { busy = true; }
    ~TBusy() { m_busy = m_was; }
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

private:
    bool& m_busy;
    bool m_was;
};

}  // namespace

using platform::TabPosition;
using platform::TabStyle;
using platform::TTabControl;

TCMain::TCMain(const TCMainServices& services)
    : TCCustomMain(*services.shell, *services.messages), m_services(services) {
    // The application hook is installed by the program block, which routes
    // wxApp::FilterEvent to ApplicationMessage.
    m_wallAtStart = WallNow();
    // Read together with the wall clock as a fixed pair. Health() and HealthDetails() turn a
    // moment of Now() into a wall time by its distance from this reading.
    m_steadyAtStart = Now();
    m_timer = MakeTimer("automation");
    m_timer->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { AutomationTimerTick(); });
    // Only a first start: BuildBrowsers below stops this timer, and ApplyTimerRule at its end
    // decides whether there is anything to tick for.
    m_timer->Start(1000);
    m_recoveryTimer = MakeTimer("recovery");
    m_recoveryTimer->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { RecoveryTimerTick(); });
    m_probeTimer = MakeTimer("probe");
    m_probeTimer->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { ProbeTimerTick(); });
    if (m_services.probeInterval > 0) m_probeTimer->Start(m_services.probeInterval);
    m_firstLoadTimer = MakeTimer("first loads");
    m_firstLoadTimer->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { FirstLoadTimerTick(); });
    // Handed over before BuildBrowsers makes the first browser.
    if (m_services.setMemoryLimit) m_services.setMemoryLimit(CRegistry().WebProcessMemoryLimit());
    frmMain->SetHotlistVisible(m_services.fileExists && m_services.fileExists(build::HotlistFileName()));
    WireEvents();
    // A deliberately wrong value: FormKeyChange returns early when nothing changed, so without it
    // the call below would leave the tool buttons without their first captions.
    m_ctrlKeyPressed = true;
    FormKeyChange(false, false);
    ApplyDisplaySettings();
    m_pointerTimer = MakeTimer("pointer");
    m_pointerTimer->Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        m_pointerHidden = true;
        platform::HidePointer(frmMain, true);
    });
    // Comes after the pointer timer is made, because ApplyFullScreen ends in PointerMoved, which
    // does nothing without that timer; the pointer would then stay visible until it was first
    // moved. Full screen asked for by the services is written into the settings too, so the menu
    // command toggles from the right state.
    if (CRegistry().FullScreen() || m_services.fullScreen) {
        CRegistry().SetFullScreen(true);
        ApplyFullScreen(true);
    }
    BuildBrowsers();
    platform::Log(platform::LogLevel::Info,
                  wxString::Format("Settings read: %d sites, cycling %s, reloading %s.", CRegistry().SiteCount(),
                                   CRegistry().TimerCycleEnabled() ? "on" : "off",
                                   CRegistry().TimerRefreshEnabled() ? "on" : "off"));
    // Started last, so a call from outside finds the browsers in place. Until then m_remote is
    // null, which is why the places that announce a change test it first.
    if (!m_services.remoteBusName.empty()) {
        m_remote = std::make_unique<platform::TRemoteControl>();
        m_remote->Start(m_services.remoteBusName, *this);
    }
}

// After Close() the timers it reset are null and the browser list is empty, so the steps below
// find nothing to do. They matter when the controller goes away without Close() having run.
TCMain::~TCMain() {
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

// Takes things down from the outside in: remote control, then key and tab events, then the timers,
// then the browsers, and the settings last through the base class. The result of that write is
// logged and passed on to the caller.
TCRegistry::SaveResult TCMain::Close() {
    // First of all, so that no outside call can arrive while the timers and browsers below are
    // half gone.
    m_remote.reset();
    // The window outlives the controller a little: its last events reach nobody.
    m_windowKeys.reset();
    Tabs().SetOnMouseMove(nullptr);
    Tabs().SetOnChange(nullptr);
    m_healthTimer.reset();
    m_pointerTimer.reset();
    platform::Log(platform::LogLevel::Info,
                  "Ending: " + (m_endCause.empty() ? wxString("the window was closed") : m_endCause) + ".");
    m_timer.reset();
    m_recoveryTimer.reset();
    m_probeTimer.reset();
    m_firstLoadTimer.reset();
    // Must come before the navigations below. BrowserHealthChange ends in UpdateRecovery, which
    // uses the recovery timer without a null test, and that timer has just been reset.
    for (auto& browser : m_browsers) browser->SetOnHealthChange(nullptr);
    TTabControl* tabs = &Tabs();
    for (int i = 0; i < CRegistry().SiteCount() && i < int(m_browsers.size()); ++i) {
        platform::TWebBrowser& browser = Browser(i);
        // A site still waiting for its first load has no page to leave, and
        // a navigation now would start its web process just to end it.
        const bool waiting = std::find(m_waitingFirstLoads.begin(), m_waitingFirstLoads.end(), size_t(i)) !=
                             m_waitingFirstLoads.end();
        if (!waiting) browser.Navigate("about:blank");
        browser.SetOnProgressChange(nullptr);
        tabs->AlignChild(browser.Window(), TTabControl::Align::None);
        browser.Window()->SetSize(browser.Window()->GetSize().x, 0);
    }
    // The strip lets go of each window before the browsers are cleared, the same order as in
    // BuildBrowsers; otherwise it would still refer to windows whose browsers are gone.
    for (auto& browser : m_browsers) tabs->ForgetChild(browser->Window());
    m_browsers.clear();
    m_waitingFirstLoads.clear();
    // Named through the base class, since an unqualified call would come straight back into this
    // method.
    const TCRegistry::SaveResult saved = kit::TCCustomMain<view::TfrmMain, TCRegistry>::Close();
    LogSaved(saved);
    return saved;
}

void TCMain::LogSaved(TCRegistry::SaveResult result) {
    switch (result) {
        case TCRegistry::SaveResult::Written: platform::Log(platform::LogLevel::Info, "Settings written."); break;
        case TCRegistry::SaveResult::Locked:
            platform::Log(platform::LogLevel::Info, "Settings not written: the file is read-only.");
            break;
        case TCRegistry::SaveResult::NotRead:
            platform::Log(platform::LogLevel::Info, "Settings not written: the file could not be read at start.");
            break;
    }
}

void TCMain::SaveSettings() {
    // What a person sets on screen is on disk at once: a power cut loses
    // nothing. A failure is logged by the store; the write at the end tries again.
    try {
        // Only kit::TCError is swallowed here; an exception of another type goes on to the caller.
        CRegistry().Save();
    } catch (const kit::TCError&) {
    }
}

// Connects the form, which knows nothing of the controller, to the methods here through callbacks.
// Tags pass through as plain numbers, and the click methods check their range before they turn
// them into commands. Each callback captures this, so the ones on the tab strip are taken back in
// Close().
void TCMain::WireEvents() {
    view::TfrmMain::Commands commands;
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
    // AddressKeyPress ignores any other key code than this one for Enter.
    commands.addressEnter = [this] { AddressKeyPress(13); };
    commands.siteHealth = [this] { SiteHealthMenuClick(); };
    commands.fullScreen = [this] { FullScreenMenuClick(); };
    frmMain->SetCommands(std::move(commands));
    Tabs().SetOnChange([this] { TabChange(); });
    Tabs().SetOnMouseMove([this](int x, int y) { TabMouseMove(x, y); });
    WireKeys();
}

// ---------------------------------------------------------------------------
// Display settings and the browser set

void TCMain::ApplyDisplaySettings() {
    view::TfrmMain& f = *frmMain;
    TCRegistry& reg = CRegistry();

    using Place = TCRegistry::TAddressBarPlace;
    using Shown = view::TfrmMain::AddressPlace;
    switch (reg.AddressBar()) {
        case Place::ButtonRow: f.PlaceAddressBar(Shown::ButtonRow); break;
        case Place::Top: f.PlaceAddressBar(Shown::Top); break;
        case Place::Bottom: f.PlaceAddressBar(Shown::Bottom); break;
        default: f.PlaceAddressBar(Shown::Hidden); break;
    }
    f.PlaceProgressBar(reg.ProgressBar() == TCRegistry::TProgressBarPlace::Top);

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
    TTabControl& tabs = f.Tabs();
    const int mode = int(reg.ViewMode());
    if (mode >= 0 && mode < int(std::size(modes))) {
        // Mode 4 (tabs at the left) sets the style and then the position; mode 1 (flat buttons)
        // moves the tabs to the top and then sets the style. Going from 4 to 1 in the other order
        // would ask for buttons while the tabs are still at the left.
        if (modes[mode].style == TabStyle::Tabs) {
            tabs.SetStyle(TabStyle::Tabs);
            tabs.SetTabPosition(modes[mode].position);
        } else {
            tabs.SetTabPosition(TabPosition::Top);
            tabs.SetStyle(modes[mode].style);
        }
    }

    tabs.SetShowHint(reg.HintBrowserselection());
    f.SetProgressShowHint(reg.HintProgressbar());
}

// Throws away the browsers and makes them all again from the settings, then shows the site at
// m_previousSiteIndex. Callers choose the site to show by setting that index beforehand.
// Everything kept per site is matched by position, so the browsers, health records, first-load
// lists and tabs have to be emptied and refilled together.
void TCMain::BuildBrowsers() {
    // Held to the end, because the Stop command below lets pending messages run, and a remote call
    // among them must not meet a half-built set.
    const TBusy busy(m_busy);
    // Keeps a tick from cycling or reloading while those messages run. ApplyTimerRule at the end
    // starts it again when it is needed.
    m_timer->Stop();
    AllSitesMenuClick(int(BrowserCommand::Stop));

    TTabControl& tabs = Tabs();
    for (auto& browser : m_browsers) tabs.ForgetChild(browser->Window());
    m_browsers.clear();
    m_health.clear();
    m_recoveryTimer->Stop();
    m_firstLoadTimer->Stop();
    // These lists hold site positions. Left over from the old set, they would start loads or count
    // them for different sites.
    m_waitingFirstLoads.clear();
    m_firstLoadsUnderWay.clear();
    m_firstLoadStarted.clear();
    m_loadingAlone.reset();
    tabs.ClearTabs();

    TCRegistry& reg = CRegistry();
    const int count = reg.SiteCount();
    // With four sites and the last one shown, removing it leaves a count of 3, so index 3 becomes
    // 2. With no sites at all the index is 0 rather than -1.
    if (m_previousSiteIndex > count - 1) m_previousSiteIndex = count - 1 > 0 ? count - 1 : 0;

    // One tab per site, made in one go: the strip is built once, not once per site.
    tabs.SetTabs(std::vector<wxString>(reg.SiteTitles().begin(), reg.SiteTitles().begin() + count));
    for (int i = 0; i < count; ++i) {
        const int shared = rules::ProcessShareIndex(i, reg.SitesPerWebProcess(), reg.MaxWebProcesses());
        // The index has to belong to an earlier site, because only those are in m_browsers at this
        // point. A negative one means that the browser shares with nobody.
        platform::TWebBrowser* shareWith = shared >= 0 ? m_browsers[size_t(shared)].get() : nullptr;
        m_browsers.push_back(m_services.browsers(&tabs, shareWith));
        platform::TWebBrowser& browser = *m_browsers.back();
        browser.SetOnProgressChange(
            [this](platform::TWebBrowser* sender, int progress, int max) { BrowserProgressChange(sender, progress, max); });
        // Added before the handler is set, so that a health event finds a record at the same
        // position as its browser.
        m_health.emplace_back();
        browser.SetOnHealthChange([this](platform::TWebBrowser* sender, platform::TWebBrowser::THealth event) {
            BrowserHealthChange(sender, event);
        });
        browser.SetSilent(true);
        browser.SetOnUserInput([this](int functionKey) { return PageInput(functionKey); });
        // The shown site fills the strip's area; the others keep a window of zero height at the
        // top, so they can load without being seen.
        tabs.AlignChild(browser.Window(), i == m_previousSiteIndex ? TTabControl::Align::Client
                                                                   : TTabControl::Align::TopZero);
    }
    // Every site loads from the start: the shown one first and alone, then
    // the others a number at a time.
    if (count > 0) {
        // The shown site goes to the head of the queue. With four sites and index 2 shown, the
        // order becomes 2, 0, 1, 3.
        m_waitingFirstLoads.push_back(size_t(m_previousSiteIndex));
        m_loadingAlone = size_t(m_previousSiteIndex);
    }
    for (int i = 0; i < count; ++i) {
        if (i != m_previousSiteIndex) m_waitingFirstLoads.push_back(size_t(i));
    }
    ApplyZoom();
    // Called directly instead of waiting for the timer: it starts the first site's load at once
    // and starts the timer if others are still queued.
    FirstLoadTimerTick();
    // The index equals m_previousSiteIndex, so TabChange skips the swap of windows. It still
    // brings the address box and progress bar up to date for the new browser.
    SelectSite(m_previousSiteIndex);
    ApplyTimerRule();
    // Null during the first build, which the constructor runs before it starts remote control.
    if (m_remote) {
        m_remote->NotifySitesChanged();
        m_remote->NotifyHealthChanged();
    }
}

// Goes through every browser, not just those with a zoom of their own, so that a zoom taken out of
// the settings returns to 100. A missing entry, or one that yields zero or less, counts as 100.
void TCMain::ApplyZoom() {
    const TCRegistry& reg = CRegistry();
    for (size_t i = 0; i < m_browsers.size(); ++i) {
        const int zoom = i < reg.SiteZoom().size() ? rules::SiteNumber(reg.SiteZoom()[i]) : -1;
        m_browsers[i]->SetZoom(zoom > 0 ? zoom : 100);
    }
}

// Turns the per-site texts into numbers, one entry per site. Lists shorter than the site count are
// allowed: the sites beyond their end keep the defaults of SiteTiming. The cast is there because
// CRegistry() cannot be called on a const object; nothing is changed through it.
std::vector<rules::SiteTiming> TCMain::SiteTimings() const {
    const TCRegistry& reg = const_cast<TCMain*>(this)->CRegistry();
    std::vector<rules::SiteTiming> timings(size_t(reg.SiteCount()));
    for (size_t i = 0; i < timings.size(); ++i) {
        if (i < reg.SiteShowSeconds().size()) timings[i].showSeconds = rules::SiteNumber(reg.SiteShowSeconds()[i]);
        if (i < reg.SiteReloadSeconds().size()) timings[i].reloadSeconds = rules::SiteNumber(reg.SiteReloadSeconds()[i]);
    }
    return timings;
}

// One turn of the first-load queue: drop the loads that no longer count, settle how many may run
// at once, start at most one more, and set the timer for the next turn. BuildBrowsers makes the
// first call itself; later ones come from the timer, until the queue is empty.
void TCMain::FirstLoadTimerTick() {
    if (!m_firstLoadTimer) return;
    // A first load counts against the limit until its page is no longer
    // loading; one that never ends stops counting after a while, so that a
    // hanging server does not hold the other sites back.
    const int64_t now = Now();
    constexpr int64_t kPatience = 10 * 1000;
    auto finished = [this, now](size_t i) {
        // The start time is looked up with at(), which throws when it is missing. Whoever adds a
        // site to m_firstLoadsUnderWay must therefore have set its start time as well.
        return i >= m_browsers.size() || !m_browsers[i]->Busy() || now - m_firstLoadStarted.at(i) > kPatience;
    };
    m_firstLoadsUnderWay.erase(std::remove_if(m_firstLoadsUnderWay.begin(), m_firstLoadsUnderWay.end(), finished),
                               m_firstLoadsUnderWay.end());
    // The page a person sees first does not share the processor with the
    // start of every other site's web process: it has it to itself until it
    // has loaded, or for a few seconds when its server is slow.
    constexpr int64_t kAlonePatience = 3 * 1000;
    // On the first turn the shown site is marked but not yet started. It then has no start time to
    // look up, and the mark must stay so that the limit below is 1.
    if (m_loadingAlone && m_firstLoadStarted.count(*m_loadingAlone) > 0) {
        const size_t shown = *m_loadingAlone;
        const bool underWay = std::find(m_firstLoadsUnderWay.begin(), m_firstLoadsUnderWay.end(), shown) !=
                              m_firstLoadsUnderWay.end();
        if (!underWay || now - m_firstLoadStarted.at(shown) > kAlonePatience) m_loadingAlone.reset();
    }
    // At least 1, because with a limit of 0 the loop below would never start anything and the
    // queue would never empty.
    const size_t limit = m_loadingAlone ? 1 : size_t(std::max(m_services.concurrentFirstLoads, 1));
    // Starting a web process holds the window up for a moment (the sandbox
    // is set up and its bus proxy waited for): one start per turn of the
    // event loop, so that the window keeps answering between them.
    bool launched = false;
    size_t next = 0;
    while (!launched && next < m_waitingFirstLoads.size() && m_firstLoadsUnderWay.size() < limit) {
        const size_t i = m_waitingFirstLoads[next++];
        // A position without a browser is passed over without using up this turn's one start. It
        // leaves the queue all the same, since next has already moved on.
        if (i >= m_browsers.size()) continue;
        m_firstLoadStarted[i] = now;
        m_firstLoadsUnderWay.push_back(i);
        m_browsers[i]->Navigate(HomeAddress(i));
        launched = true;
    }
    m_waitingFirstLoads.erase(m_waitingFirstLoads.begin(), m_waitingFirstLoads.begin() + long(next));
    // After a start the next turn follows almost at once, just late enough for the event loop to
    // run in between. When nothing could be started, the queue looks again every 100 ms for a load
    // that has ended.
    const int interval = launched ? 1 : 100;
    if (m_waitingFirstLoads.empty()) m_firstLoadTimer->Stop();
    else if (!m_firstLoadTimer->IsRunning() || m_firstLoadTimer->GetInterval() != interval)
        m_firstLoadTimer->Start(interval);
}

wxString TCMain::HomeAddress(size_t index) {
    // Files of earlier versions may hold addresses typed without a scheme.
    return SiteAddress(CRegistry().SiteUrls().at(index));
}

bool TCMain::WaitingForFirstLoad(size_t index) const {
    return std::find(m_waitingFirstLoads.begin(), m_waitingFirstLoads.end(), index) != m_waitingFirstLoads.end();
}

// Jumps the queue: the site loads now, whatever the limit says. It is still entered as under way,
// so FirstLoadTimerTick counts it and holds back others while it loads. Taking it out of the
// waiting list keeps a later turn from loading its home over the address given here.
void TCMain::StartFirstLoadNow(size_t index, const wxString& address) {
    if (index >= m_browsers.size()) return;
    m_waitingFirstLoads.erase(std::remove(m_waitingFirstLoads.begin(), m_waitingFirstLoads.end(), index),
                              m_waitingFirstLoads.end());
    m_firstLoadStarted[index] = Now();
    if (std::find(m_firstLoadsUnderWay.begin(), m_firstLoadsUnderWay.end(), index) == m_firstLoadsUnderWay.end())
        m_firstLoadsUnderWay.push_back(index);
    m_browsers[index]->Navigate(address);
    // With nothing left to wait for, the timer would only tick idly.
    if (m_waitingFirstLoads.empty() && m_firstLoadTimer) m_firstLoadTimer->Stop();
}

void TCMain::NavigateSite(size_t index, const wxString& address) {
    // A person's choice of page replaces the site's turn in the first loads.
    if (WaitingForFirstLoad(index)) StartFirstLoadNow(index, address);
    else if (index < m_browsers.size()) m_browsers[index]->Navigate(address);
}

// Brings everything in line with the strip's current tab. It runs both when a person picks a tab
// and from SelectSite, so it must cope with a tab that has not changed: then only the refresh at
// the end takes effect.
void TCMain::TabChange() {
    const int i = CurrentSiteIndex();
    TTabControl& tabs = Tabs();
    if (i != m_previousSiteIndex) {
        // The previous index may come from a larger set of sites, so it is checked before it is
        // used.
        if (m_previousSiteIndex < CRegistry().SiteCount() && m_previousSiteIndex < int(m_browsers.size())) {
            tabs.AlignChild(Browser(m_previousSiteIndex).Window(), TTabControl::Align::TopZero);
        }
        tabs.AlignChild(Browser(i).Window(), TTabControl::Align::Client);
        m_previousSiteIndex = i;
        frmMain->DiscardTypedAddress();  // it was meant for the site shown before
    }
    // A site shown while it waits for its first load does not wait any longer.
    if (WaitingForFirstLoad(size_t(i))) {
        StartFirstLoadNow(size_t(i), HomeAddress(size_t(i)));
        // The site now shown gets the same privilege as the first one at the start: other queued
        // sites wait until it has loaded or its few seconds are over.
        m_loadingAlone = size_t(i);
    }
    // Progress 0 of 0 counts as finished, because 0 >= 0. The call therefore takes address and
    // title from the page now shown and hides the progress bar, without announcing a load to the
    // remote side, which needs a maximum above 0.
    BrowserProgressChange(&Browser(i), 0, 0);
    if (m_remote) m_remote->NotifyCurrentChanged();
}

// Calls TabChange itself rather than count on the strip to report a change made by the program.
// Should the strip report it too, the second run finds the same index and only refreshes.
void TCMain::SelectSite(int index) {
    Tabs().SetTabIndex(index);
    TabChange();
}

// No tab selected (a negative index) reads as 0, which is also the answer when there are no sites.
// Callers must check that browsers exist before they use the index.
int TCMain::CurrentSiteIndex() const {
    const int index = Tabs().TabIndex();
    return index > 0 ? index : 0;
}

// ---------------------------------------------------------------------------
// Commands

void TCMain::ProcessPendingMessages() {
    // The argument makes a yield inside another yield return quietly instead of raising an error.
    // Handlers run inside this call, so references to browsers taken before it may no longer hold
    // afterwards.
    if (wxTheApp) wxTheApp->Yield(true);
}

// The tag is the number of the command itself; anything outside 1 to 5 is dropped before the cast.
// The scope comes from the Ctrl state last seen by FormKeyChange, the same state that sets the
// captions.
void TCMain::BrowserButtonClick(int tag) {
    if (tag < 1 || tag > 5) return;
    RunBrowserCommand(BrowserCommand(tag), m_ctrlKeyPressed ? Scope::AllSites : Scope::ThisSite);
}

// Scope counts for Home, Refresh and Stop only: Back and Forward act on the shown site whichever
// scope is passed. A browser that refuses a step does so by throwing, which becomes a message to
// the person.
void TCMain::RunBrowserCommand(BrowserCommand command, Scope scope) {
    if (m_browsers.empty()) return;
    const bool all = scope == Scope::AllSites;
    const int current = CurrentSiteIndex();
    platform::TWebBrowser& browser = Browser(current);
    TCRegistry& reg = CRegistry();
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
                    // Caught inside the loop, so that one site that cannot refresh gets its
                    // message and the sites after it are still refreshed.
                    try {
                        m_browsers[i]->Refresh2();
                    } catch (...) {
                        m_messages.Information("Can't refresh " + reg.SiteTitles().at(i) + ".");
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

void TCMain::AllSitesMenuClick(int tag) {
    // Ctrl counts as let go once the command has run.
    m_ctrlKeyPressed = false;
    if (tag < 1 || tag > 5) return;
    RunBrowserCommand(BrowserCommand(tag), Scope::AllSites);
}

void TCMain::TabMenuPopup() {
    // Opened over no tab (the strip's empty part), the menu acts on the site
    // shown: selecting "no tab" would show site 0 under another tab's highlight.
    if (m_mouseTabIndex >= 0) SelectSite(m_mouseTabIndex);
}

void TCMain::TabMenuClick(int tag) {
    if (tag < 1 || tag > 6) return;
    RunSiteCommand(SiteCommand(tag));
}

void TCMain::RunSiteCommand(SiteCommand command) {
    TCRegistry& reg = CRegistry();
    const size_t current = size_t(CurrentSiteIndex());
    switch (command) {
        case SiteCommand::AddSite:
            reg.AddSite("New", "about:blank");
            // Set before the rebuild, which shows the site at this index; the new one, added at
            // the end, therefore comes up at once.
            m_previousSiteIndex = reg.SiteCount() - 1;
            SaveSettings();
            BuildBrowsers();
            break;
        case SiteCommand::RemoveSite:
            if (reg.SiteCount() < 2) {
                m_messages.Information("There must be at least one site in the list.");
                break;
            }
            // The shown index is not moved. Removing site 1 of 0, 1, 2 brings up the former site
            // 2, now at 1, and BuildBrowsers pulls the index back when the last site was the one
            // removed.
            reg.RemoveSite(int(current));
            SaveSettings();
            BuildBrowsers();
            break;
        case SiteCommand::UpdateHome:
            // m_actualUrl was noted when the shown page last finished loading or its tab was
            // selected. It is neither what is typed in the address box nor the address of a page
            // still on its way.
            reg.SiteUrls().at(current) = m_actualUrl;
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
                // The clipboard takes ownership of the data object, so it is not deleted here.
                // Flush then asks for the text to stay available after the program has ended.
                wxTheClipboard->SetData(new wxTextDataObject(m_actualUrl));
                wxTheClipboard->Flush();
                wxTheClipboard->Close();
            }
            break;
    }
}

// The title lives in the settings and on the tab, and the remote side hears of it too. Changing it
// through this method keeps the three together; saving is left to the caller.
void TCMain::SetSiteTitle(const wxString& title) {
    const int current = CurrentSiteIndex();
    CRegistry().SiteTitles().at(size_t(current)) = title;
    Tabs().SetTabCaption(current, title);
    if (m_remote) m_remote->NotifySitesChanged();
}

void TCMain::AddressKeyPress(int key) {
    if (key != 13 || m_browsers.empty()) return;
    const wxString address = rules::AddressToLoad(frmMain->AddressText());
    // An empty result means there is nothing to load, and the page stays as it is.
    if (!address.empty()) NavigateSite(size_t(CurrentSiteIndex()), address);
}

void TCMain::ExitMenuClick() {
    // The first cause stays, so a reason set earlier is the one Close() logs. When none was set,
    // the log says that the window was closed.
    if (m_endCause.empty()) m_endCause = "Exit";
    frmMain->Close();
}

// ---------------------------------------------------------------------------
// Setup dialog

void TCMain::SetupMenuClick(bool sitesPage) {
    const TBusy busy(m_busy);
    // The cycle must not move on behind the dialog. Each way through the dialog starts the timer
    // again when needed, either by ApplyTimerRule below or inside BuildBrowsers.
    m_timer->Stop();
    AllSitesMenuClick(int(BrowserCommand::Stop));
    ProcessPendingMessages();
    AllSitesMenuClick(int(BrowserCommand::Stop));
    ProcessPendingMessages();

    // The dialog is destroyed on every way out, also when a step fails.
    struct DialogGuard {
        view::TfrmSetup* dialog;
        ~DialogGuard() { dialog->Destroy(); }
    } guard{new view::TfrmSetup(m_messages)};
    view::TfrmSetup& d = *guard.dialog;
    TCRegistry& reg = CRegistry();

    platform::WindowGeometry geometry(d);
    reg.FormLoad(geometry);
    d.OpenOnPage(sitesPage);

    view::SetupValues values;
    values.viewMode = int(reg.ViewMode());
    values.progressBar = int(reg.ProgressBar());
    values.addressBar = int(reg.AddressBar());
    values.hintProgressbar = reg.HintProgressbar();
    values.hintBrowserselection = reg.HintBrowserselection();
    values.timerRefreshEnabled = reg.TimerRefreshEnabled();
    values.timerCycleEnabled = reg.TimerCycleEnabled();
    values.timerRefreshInterval = reg.TimerRefreshInterval();
    values.timerCycleInterval = reg.TimerCycleInterval();
    values.cycleSkipsTroubled = reg.CycleSkipsTroubled();
    values.pauseSeconds = reg.PauseSeconds();
    values.sitesPerWebProcess = reg.SitesPerWebProcess();
    values.titles = reg.SiteTitles();
    values.urls = reg.SiteUrls();
    values.showSeconds = reg.SiteShowSeconds();
    values.reloadSeconds = reg.SiteReloadSeconds();
    values.zoom = reg.SiteZoom();
    d.Load(values);
    // Taken before the dialog can change anything, to be compared with the settings as they are
    // after OK.
    const wxString before = rules::SetupFingerprint(reg.SiteUrls(), reg.SiteTitles(), int(reg.ViewMode()));

    platform::CentreOnScreen(d);
    if (d.ShowModal() == wxID_OK) {
        values = d.Values();
        reg.SetViewMode(TCRegistry::TViewMode(values.viewMode));
        reg.SetProgressBar(TCRegistry::TProgressBarPlace(values.progressBar));
        reg.SetAddressBar(TCRegistry::TAddressBarPlace(values.addressBar));
        reg.SetHintProgressbar(values.hintProgressbar);
        reg.SetHintBrowserselection(values.hintBrowserselection);
        reg.SetTimerRefreshEnabled(values.timerRefreshEnabled);
        reg.SetTimerCycleEnabled(values.timerCycleEnabled);
        reg.SetTimerRefreshInterval(values.timerRefreshInterval);
        reg.SetTimerCycleInterval(values.timerCycleInterval);
        reg.SetCycleSkipsTroubled(values.cycleSkipsTroubled);
        reg.SetPauseSeconds(values.pauseSeconds);
        // Sites grouped anew into web processes need browsers made anew.
        const bool regroup = values.sitesPerWebProcess != reg.SitesPerWebProcess();
        // The comparison above has to come before this write, which would make both values equal.
        reg.SetSitesPerWebProcess(values.sitesPerWebProcess);
        reg.SiteTitles() = values.titles;
        reg.SiteUrls() = values.urls;
        // Done before the second fingerprint, so the comparison sees the addresses in the form in
        // which they will be stored and loaded.
        for (wxString& url : reg.SiteUrls()) url = SiteAddress(url);
        reg.SiteShowSeconds() = values.showSeconds;
        reg.SiteReloadSeconds() = values.reloadSeconds;
        reg.SiteZoom() = values.zoom;
        // Comes after all the lists are replaced, because the dialog's values may change the
        // number of sites.
        reg.AlignPerSiteLists();
        ApplyDisplaySettings();
        const wxString after = rules::SetupFingerprint(reg.SiteUrls(), reg.SiteTitles(), int(reg.ViewMode()));
        SaveSettings();
        // Making the browsers again loses every loaded page, so it is kept for a change of
        // addresses, titles, view mode or grouping. A new zoom or reload time is applied to the
        // browsers as they are.
        if (after != before || regroup) {
            BuildBrowsers();
        } else {
            ApplyZoom();
            ApplyTimerRule();
        }
    } else {
        ApplyTimerRule();
    }
    // Reached after OK and after Cancel alike, so the dialog's place is remembered either way.
    reg.FormSave(geometry);
}

// ---------------------------------------------------------------------------
// Page progress and the tab hint

void TCMain::BrowserProgressChange(platform::TWebBrowser* sender, int progress, int progressMax) {
    // A load that starts or ends changes the site's state ("loading").
    if (m_remote && sender != nullptr && (progress == 0 || progress >= progressMax) && progressMax > 0)
        m_remote->NotifyHealthChanged();
    const int current = CurrentSiteIndex();
    // A site in the background goes no further. Its address and title are picked up when its tab
    // is selected, since TabChange calls this method again for it.
    if (current >= int(m_browsers.size()) || sender != m_browsers[size_t(current)].get()) return;
    view::TfrmMain& f = *frmMain;
    // The address box takes typing while a page loads, as in any browser;
    // what a person types there stays (TfrmMain::SetAddressText).
    if (progress >= progressMax) {
        // What a page names itself may reach the settings file, the log and
        // the bus: a title of a sensible length, an address as long as an
        // address can usefully be.
        m_actualUrl = platform::Capped(sender->LocationURL(), platform::kAddressLimit);
        m_actualTitle = platform::Capped(sender->LocationName());
        f.SetAddressText(m_actualUrl);
        TCRegistry& reg = CRegistry();
        if (rules::ShouldNameSite(reg.SiteTitles().at(size_t(current)), m_actualTitle)) {
            // The address first: naming the site announces both.
            reg.SiteUrls().at(size_t(current)) = m_actualUrl;
            SetSiteTitle(m_actualTitle);
            SaveSettings();
        }
    }
    // The call with 0 of 0 from TabChange has no share to state, so it leaves the hint as it was.
    if (progressMax > 0) f.SetProgressHint(rules::ProgressHint(progress, progressMax));
    // The bar shows only between the start and the end of a load, and only when the settings give
    // it a place other than hidden.
    f.ShowProgress(progress, progressMax,
                   progress != progressMax && int(CRegistry().ProgressBar()) > int(TCRegistry::TProgressBarPlace::Hidden));
}

void TCMain::TabMouseMove(int x, int y) {
    TTabControl& tabs = Tabs();
    // Also kept for TabMenuPopup, which selects the tab last seen under the pointer before its
    // menu acts.
    m_mouseTabIndex = tabs.IndexOfTabAt(x, y);
    if (m_mouseTabIndex < 0 || m_mouseTabIndex >= int(m_browsers.size())) {
        tabs.SetHint(wxString());  // over no tab: no site to describe
        return;
    }
    const TCRegistry& reg = CRegistry();
    const size_t i = size_t(m_mouseTabIndex);
    using platform::Capped;
    wxString hint = rules::TabHint(Capped(reg.SiteTitles().at(i)), Capped(reg.SiteUrls().at(i)),
                                   Capped(m_browsers[i]->LocationName()), Capped(m_browsers[i]->LocationURL()));
    if (i < m_health.size() && m_health[i].InTrouble()) {
        hint = controller::TroubleText(m_health[i], Now(), WallNow(), m_browsers[i]->LastLoadError()) + "\n" + hint;
    }
    tabs.SetHint(rules::HintForScreen(hint));
}

// ---------------------------------------------------------------------------
// Automation timer

void TCMain::ApplyTimerRule() {
    // The timer is gone once Close() has run.
    if (!m_timer) return;
    const TCRegistry& reg = CRegistry();
    bool ownReloads = false;
    // A single site with its own reload time is enough to keep the tick alive, even with both
    // general timers switched off.
    for (const rules::SiteTiming& site : SiteTimings()) ownReloads = ownReloads || site.reloadSeconds > 0;
    // A pause counts as work as well: the tick counts down the seconds shown and notices when the
    // pause is over.
    if (reg.TimerRefreshEnabled() || reg.TimerCycleEnabled() || ownReloads || Paused()) {
        // A running timer is left alone, because starting it again would begin the second anew and
        // put off the tick.
        if (!m_timer->IsRunning()) m_timer->Start(1000);
    } else {
        m_timer->Stop();
    }
}

void TCMain::AutomationTimerTick() {
    // Stopped while the work runs, so a slow reload cannot have a second tick come in on top of
    // it. Both ways out go through ApplyTimerRule, which starts it again; without that, one
    // exception would end all automation.
    m_timer->Stop();
    try {
        const TCRegistry& reg = CRegistry();
        const rules::AutomationSettings settings{reg.TimerRefreshEnabled(), reg.TimerRefreshInterval(),
                                                 reg.TimerCycleEnabled(), reg.TimerCycleInterval()};
        const int current = CurrentSiteIndex();
        // The counting itself happens in the rules, with m_counters carrying it from one tick to
        // the next. What comes back says which sites to reload and whether to move on, with a
        // pause already taken into account.
        const rules::SiteTickDue due = rules::CountSiteTick(m_counters, settings, SiteTimings(), current, Paused());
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
            // The list must have one entry per site; a site without a health record counts as not
            // in trouble.
            troubled.resize(size_t(reg.SiteCount()), false);
            SelectSite(rules::NextSiteToShow(current, troubled, reg.CycleSkipsTroubled()));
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

bool TCMain::Paused() const { return m_pausedUntil >= 0 && Now() < m_pausedUntil; }

// Each input sets the end of the pause anew, counted from now: with 30 seconds configured, a key
// pressed at second 20 moves the end to second 50. The display and the timer are touched only when
// the pause begins, since this runs for every movement of the mouse. A setting of zero or less
// turns pausing off.
void TCMain::UserInput() {
    const int seconds = CRegistry().PauseSeconds();
    if (seconds <= 0) return;
    const bool was = Paused();
    m_pausedUntil = Now() + int64_t(seconds) * 1000;
    if (!was) {
        ShowPauseState();
        ApplyTimerRule();
    }
}

void TCMain::ShowPauseState() {
    // Once it has run out, the pause is set back to -1, the value for "no pause".
    if (m_pausedUntil >= 0 && !Paused()) m_pausedUntil = -1;
    // Rounded up, so 2,300 ms left shows as 3 and the display reads at least 1 until the pause is
    // really over. Without cycling there is nothing being held back to tell about, so it shows 0.
    const int left = Paused() && CRegistry().TimerCycleEnabled() ? int((m_pausedUntil - Now() + 999) / 1000) : 0;
    frmMain->ShowPause(left);
}

// ---------------------------------------------------------------------------
// Keyboard

void TCMain::FormKeyChange(bool ctrl, bool alt) {
    // Key events come in a stream while a key is held; the captions are set again only when a
    // modifier really changed.
    if (ctrl == m_ctrlKeyPressed && alt == m_altKeyPressed) return;
    m_ctrlKeyPressed = ctrl;
    m_altKeyPressed = alt;
    const auto captions = rules::ToolCaptions(ctrl, alt);
    frmMain->SetToolCaptions(std::vector<wxString>(captions.begin(), captions.end()));
}

// Called for the application's events before their windows get them. Returning -1 lets wx carry on
// as usual, and 1 ends the handling here. Most events are neither keys nor pointer input, so they
// are turned away by type before anything else is looked at.
int TCMain::ApplicationMessage(wxEvent& event) {
    const wxEventType type = event.GetEventType();
    const bool pointer = type == wxEVT_MOTION || type == wxEVT_LEFT_DOWN || type == wxEVT_RIGHT_DOWN ||
                         type == wxEVT_MIDDLE_DOWN || type == wxEVT_MOUSEWHEEL;
    if (type != wxEVT_KEY_DOWN && type != wxEVT_KEY_UP && !pointer) return -1;
    auto* window = wxDynamicCast(event.GetEventObject(), wxWindow);
    // Input in other top-level windows, such as the setup dialog, neither pauses the cycle nor
    // changes the captions.
    if (!window || wxGetTopLevelParent(window) != frmMain) return -1;
    if (type == wxEVT_MOTION) PointerMoved();
    // A key's release is left out, as its press has already counted.
    if (type != wxEVT_KEY_UP) UserInput();
    if (pointer) return -1;
    // Tested before the question whether the key belongs to the page, so F11 also works while a
    // page has the focus.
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

// Events name the browser object, while the other lists go by position. The result is -1 for a
// browser that is not in the current set, and callers must check for it.
int TCMain::IndexOf(const platform::TWebBrowser* browser) const {
    for (size_t i = 0; i < m_browsers.size(); ++i) {
        if (m_browsers[i].get() == browser) return int(i);
    }
    return -1;
}

// The services may bring their own timers and clocks; MakeTimer, WallNow and Now fall back to the
// real ones when they do not. Code here should ask these three instead of the system, or it would
// run on a different time from the rest.
std::unique_ptr<wxTimer> TCMain::MakeTimer(const wxString& purpose) const {
    if (m_services.makeTimer) return m_services.makeTimer(purpose);
    return std::make_unique<wxTimer>();
}

std::time_t TCMain::WallNow() const {
    if (m_services.wallClock) return m_services.wallClock();
    return std::time(nullptr);
}

void TCMain::LogSite(int index, platform::LogLevel level, const wxString& text) const {
    const TCRegistry& reg = const_cast<TCMain*>(this)->CRegistry();
    if (index < 0 || index >= reg.SiteCount()) return;
    platform::Log(level, platform::Capped(reg.SiteTitles()[size_t(index)]) + " (" +
                             platform::Capped(reg.SiteUrls()[size_t(index)]) + "): " + text);
}

int64_t TCMain::Now() const {
    if (m_services.milliseconds) return m_services.milliseconds();
    return wxGetLocalTimeMillis().GetValue();
}

// Records the event in the site's health first, then logs it, then updates the tab and the
// recovery timer. Both switches are needed: the text logged by the second describes the state that
// the first has produced.
void TCMain::BrowserHealthChange(platform::TWebBrowser* sender, platform::TWebBrowser::THealth event) {
    using THealth = platform::TWebBrowser::THealth;
    const int index = IndexOf(sender);
    if (index < 0 || index >= int(m_health.size())) return;
    controller::TSiteHealth& health = m_health[size_t(index)];
    // Read before the event is recorded; afterwards it could no longer be told whether a load was
    // a recovery or an ordinary one.
    const bool wasInTrouble = health.InTrouble();
    switch (event) {
        case THealth::Loaded: health.Loaded(Now()); break;
        case THealth::LoadFailed: health.LoadFailed(Now(), sender->LastLoadError()); break;
        case THealth::ProcessEnded: health.ProcessEnded(Now(), sender->LastEndReason()); break;
        // A page that did not answer the regular question has not answered
        // since it was asked.
        case THealth::Unresponsive: health.Unresponsive(m_probeAskedAt >= 0 ? m_probeAskedAt : Now()); break;
        case THealth::Responsive: health.Responsive(); break;
    }
    using platform::LogLevel;
    const wxString trouble = controller::TroubleText(health, Now(), WallNow(), sender->LastLoadError());
    switch (event) {
        case THealth::Loaded:
            if (wasInTrouble) LogSite(index, LogLevel::Info, "recovered");
            else LogSite(index, LogLevel::Debug, "loaded");
            break;
        case THealth::LoadFailed:
            LogSite(index, LogLevel::Warning, "load failed: " + sender->LastLoadError() + ". " + trouble);
            break;
        case THealth::ProcessEnded: LogSite(index, LogLevel::Warning, "web process ended. " + trouble); break;
        case THealth::Unresponsive: LogSite(index, LogLevel::Info, "not answering"); break;
        case THealth::Responsive: LogSite(index, LogLevel::Info, "answering again"); break;
    }
    UpdateRecovery(index);
    if (m_remote) m_remote->NotifyHealthChanged();
    // A crashed page comes back at once, from the event loop rather than
    // from inside the engine's signal.
    if (event == THealth::ProcessEnded) m_recoveryTimer->StartOnce(10);
}

// Goes through every site: ends a web process that has hung too long, starts a reload that has
// come due, and then lets UpdateRecovery decide whether the timer must go on.
void TCMain::RecoveryTimerTick() {
    if (!m_recoveryTimer) return;
    const int64_t now = Now();
    // When many pages are slow to answer at once, the machine is busy (many
    // sites starting, a swap storm) rather than each page hung: none is
    // ended until most of them answer again.
    const size_t notAnswering = size_t(std::count_if(m_health.begin(), m_health.end(),
                                                     [](const TSiteHealth& h) { return h.NotAnswering(); }));
    // Both conditions must hold. Of 10 sites, 4 silent ones are enough (4 > 3 and 40 > 10); of 100
    // sites it takes 11 (110 > 100). Up to three silent pages are always judged one by one.
    const bool machineBusy = notAnswering > 3 && notAnswering * 10 > m_health.size();
    for (size_t i = 0; i < m_health.size() && i < m_browsers.size(); ++i) {
        controller::TSiteHealth& health = m_health[i];
        platform::TWebBrowser& browser = *m_browsers[i];
        // While the machine is busy, TakeHung is not even asked, so the site's record stays
        // untouched and is judged on a later tick.
        if (!machineBusy && health.TakeHung(now, m_services.hungLimit)) browser.TerminateProcess();
        if (health.TakeDueReload(now)) {
            // The page it was showing, or its home when it never had one.
            wxString address = browser.LocationURL();
            if (address.empty() && int(i) < CRegistry().SiteCount()) address = HomeAddress(i);
            browser.Navigate(address);
        }
        UpdateRecovery(int(i));
    }
}

void TCMain::ProbeTimerTick() {
    // A page still silent now has not answered since the previous question.
    m_probeAskedAt = m_lastProbe;
    for (auto& browser : m_browsers) browser->Probe();
    // Set only while the pages are being asked. A page reported silent during the loop is dated
    // from the previous question; one reported at another time is dated from that moment.
    m_probeAskedAt = -1;
    m_lastProbe = Now();
}

// Shows one site's trouble on its tab, then settles the timer for all sites together. The index
// must be valid, as it is not checked here.
void TCMain::UpdateRecovery(int index) {
    Tabs().SetTabWarning(index, m_health[size_t(index)].InTrouble());
    RefreshTabHint();
    bool pending = false;
    for (const auto& health : m_health) pending = pending || health.HasPendingWork();
    // A running timer is not started again, so events from one site cannot keep putting off the
    // recovery of another. After the single short tick that follows a crash the timer is no longer
    // running, and this line returns it to once a second if work is left.
    if (pending && !m_recoveryTimer->IsRunning()) m_recoveryTimer->Start(1000);
    if (!pending && m_recoveryTimer->IsRunning()) m_recoveryTimer->Stop();
}

// ---------------------------------------------------------------------------
// Full screen

void TCMain::FullScreenMenuClick() {
    TCRegistry& reg = CRegistry();
    reg.SetFullScreen(!reg.FullScreen());
    // Uses the value just stored, so the window and the settings cannot drift apart.
    ApplyFullScreen(reg.FullScreen());
}

void TCMain::ApplyFullScreen(bool fullScreen) {
    frmMain->SetFullScreen(fullScreen);
    // Counts as a movement: entering full screen starts the time until the pointer hides, and
    // leaving it stops that timer and brings a hidden pointer back.
    PointerMoved();
}

void TCMain::PointerMoved() {
    // The timer does not exist before the constructor has made it or after Close().
    if (!m_pointerTimer) return;
    if (m_pointerHidden) {
        m_pointerHidden = false;
        platform::HidePointer(frmMain, false);
    }
    // Each movement starts the three seconds again, so the pointer hides only once it has rested
    // that long. Outside full screen it never hides.
    if (frmMain->FullScreen()) m_pointerTimer->StartOnce(3000);
    else m_pointerTimer->Stop();
}

// Input made inside a page, reported by its browser. True tells the browser that the key was
// taken, which happens for function key 11 only. A 0 is treated as pointer input; other input just
// pauses the cycle.
bool TCMain::PageInput(int functionKey) {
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

void TCMain::SiteHealthMenuClick() {
    // Made on first use and kept while it is merely closed, when only its timer stops. If the
    // window is destroyed, the handler below clears the pointer, and the next call makes window
    // and timer anew.
    if (!m_healthWindow) {
        m_healthWindow = new view::TfrmHealth(frmMain);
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
    // Filled before it is shown, so it does not open empty and wait a second for its first rows.
    UpdateHealthWindow();
    m_healthWindow->Show();
    m_healthWindow->Raise();
    m_healthTimer->Start(1000);
}

void TCMain::UpdateHealthWindow() {
    if (!m_healthWindow) return;
    const TCRegistry& reg = CRegistry();
    const int64_t now = Now();
    const std::time_t wall = WallNow();
    std::vector<view::HealthRow> rows;
    // Bounded by all three lists, since the rows read browser, health and settings at the same
    // position.
    for (size_t i = 0; i < m_browsers.size() && i < m_health.size() && int(i) < reg.SiteCount(); ++i) {
        const controller::TSiteHealth& health = m_health[i];
        platform::TWebBrowser& browser = *m_browsers[i];
        view::HealthRow row;
        row.title = platform::Capped(reg.SiteTitles()[i]);
        // This address is put on screen, so a user name and password in it are left out.
        row.address = platform::Capped(platform::WithoutCredentials(reg.SiteUrls()[i]));
        row.state = controller::StateText(health, browser.Busy());
        row.lastGoodLoad = health.LastGoodLoad() >= 0 ? controller::ClockText(health.LastGoodLoad(), now, wall)
                                                      : wxString("never");
        row.failures = wxString::Format("%d", health.Failures());
        row.lastReason = platform::Capped(health.LastFailure());
        const long long memory = browser.ProcessMemory();
        row.memory = memory > 0 ? wxString::Format("%lld MB", memory >> 20) : wxString();
        // Sites in one process show its figure once each, marked as shared.
        const int process = browser.WebProcessId();
        // A process id of zero or less is no process and never counts as shared; otherwise all
        // browsers without one would appear to share.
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

void TCMain::RefuseWhileBusy() const {
    // Outside calls can arrive while the setup dialog is open or while BuildBrowsers lets messages
    // run. Throwing gives the caller a reason, whereas acting then could use browsers that are
    // about to be replaced.
    if (m_busy) throw kit::TCError("Tab Carousel is busy (its setup dialog is open or its sites are being set up); try again later");
}

void TCMain::Next() {
    RefuseWhileBusy();
    if (m_browsers.empty()) return;
    SelectSite(rules::NextSiteIndex(CurrentSiteIndex(), int(m_browsers.size())));
}

void TCMain::Previous() {
    RefuseWhileBusy();
    if (m_browsers.empty()) return;
    const int current = CurrentSiteIndex();
    // Wraps round: from site 0 it goes to the last one. Like Next, it does not skip sites in
    // trouble.
    SelectSite(current > 0 ? current - 1 : int(m_browsers.size()) - 1);
}

// A position without a site is answered with false, while being busy is an exception, so a caller
// can tell a wrong number from a wrong moment.
bool TCMain::Select(int index) {
    RefuseWhileBusy();
    if (index < 0 || index >= int(m_browsers.size())) return false;
    SelectSite(index);
    return true;
}

// Serves the health window's button as well as outside control. A site still in the queue gets its
// first load now, since there is no page yet that could be refreshed.
bool TCMain::Reload(int index) {
    RefuseWhileBusy();
    if (index < 0 || index >= int(m_browsers.size())) return false;
    platform::TWebBrowser& browser = Browser(index);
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

void TCMain::ReloadAll() {
    RefuseWhileBusy();
    // Through Reload, so queued sites start as well, all at once and without regard to the limit
    // on first loads.
    for (int i = 0; i < int(m_browsers.size()); ++i) Reload(i);
}

void TCMain::Pause(int seconds) {
    RefuseWhileBusy();
    // Replaces a pause already running, even by a shorter one, and lasts at least a second
    // whatever number is passed. The pause length in the settings plays no part.
    m_pausedUntil = Now() + int64_t(std::max(seconds, 1)) * 1000;
    ShowPauseState();
    ApplyTimerRule();
}

void TCMain::Resume() {
    RefuseWhileBusy();
    m_pausedUntil = -1;
    ShowPauseState();
    // The timer may have been running only for the pause; this stops it if nothing else needs it.
    ApplyTimerRule();
}

std::vector<platform::TRemoteSite> TCMain::Sites() const {
    const TCRegistry& reg = const_cast<TCMain*>(this)->CRegistry();
    std::vector<platform::TRemoteSite> sites;
    for (int i = 0; i < reg.SiteCount(); ++i) {
        sites.push_back({platform::Capped(reg.SiteTitles()[size_t(i)]).utf8_string(),
                         platform::Capped(reg.SiteUrls()[size_t(i)]).utf8_string()});
    }
    return sites;
}

// Tells "no sites" (-1) from "the first site" (0), which CurrentSiteIndex() alone does not.
int TCMain::Current() const { return m_browsers.empty() ? -1 : CurrentSiteIndex(); }

// Translates the controller's own states into those of the remote interface, one entry per site in
// site order. HealthDetails builds on this list and relies on that order.
std::vector<platform::TRemoteSiteHealth> TCMain::Health() const {
    using controller::TSiteState;
    std::vector<platform::TRemoteSiteHealth> out;
    for (size_t i = 0; i < m_health.size() && i < m_browsers.size(); ++i) {
        const controller::TSiteHealth& health = m_health[i];
        platform::TRemoteSiteHealth site;
        switch (controller::SiteState(health, m_browsers[i]->Busy())) {
            case TSiteState::Loaded: site.state = platform::TRemoteSiteState::Loaded; break;
            case TSiteState::Loading: site.state = platform::TRemoteSiteState::Loading; break;
            case TSiteState::WaitingToRetry: site.state = platform::TRemoteSiteState::WaitingToRetry; break;
            case TSiteState::Hung: site.state = platform::TRemoteSiteState::Hung; break;
            case TSiteState::Crashed: site.state = platform::TRemoteSiteState::Crashed; break;
        }
        // From one fixed pair of clocks, so that the same load always reads the same second.
        if (health.LastGoodLoad() >= 0)
            site.lastGoodLoad = int64_t(m_wallAtStart) + (health.LastGoodLoad() - m_steadyAtStart) / 1000;
        site.failures = uint32_t(health.Failures());
        out.push_back(site);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Control from outside: home, full screen, the pause left, health with its plan

bool TCMain::Home(int index) {
    RefuseWhileBusy();
    if (index < 0 || index >= int(m_browsers.size())) return false;
    // For a site still waiting this starts its load at once. HomeAll, by contrast, leaves waiting
    // sites in the queue, where their turn takes them home anyway.
    NavigateSite(size_t(index), HomeAddress(size_t(index)));
    return true;
}

void TCMain::HomeAll() {
    RefuseWhileBusy();
    RunBrowserCommand(BrowserCommand::Home, Scope::AllSites);
}

void TCMain::ReloadSettings() {
    RefuseWhileBusy();
    throw kit::TCError("Reading the settings again is not available yet.");
}

bool TCMain::FullScreen() const { return const_cast<TCMain*>(this)->CRegistry().FullScreen(); }

void TCMain::SetFullScreen(bool fullScreen) {
    RefuseWhileBusy();
    // The command only toggles, so it is called just when the wanted state differs from the
    // present one.
    if (fullScreen != FullScreen()) FullScreenMenuClick();
}

uint32_t TCMain::PausedSeconds() const {
    return Paused() ? uint32_t((m_pausedUntil - Now() + 999) / 1000) : 0;
}

std::vector<platform::TRemoteSiteDetails> TCMain::HealthDetails() const {
    std::vector<platform::TRemoteSiteDetails> out;
    const std::vector<platform::TRemoteSiteHealth> health = Health();
    // Health() returns no more entries than there are health records, so the same position is
    // valid in m_health.
    for (size_t i = 0; i < health.size(); ++i) {
        platform::TRemoteSiteDetails site;
        site.state = health[i].state;
        site.lastGoodLoad = health[i].lastGoodLoad;
        site.failures = health[i].failures;
        const int64_t due = m_health[i].ReloadDue();
        // Rounded up, so the time named is not before the retry is due. With a start at wall
        // second 1000 and clock reading 5,000 ms, a reload due at 12,001 gives 1000 + 8000 / 1000
        // = 1008. A negative due time means none is planned, and nextTry keeps its default.
        if (due >= 0) site.nextTry = int64_t(m_wallAtStart) + (due - m_steadyAtStart + 999) / 1000;
        site.lastFailure = platform::Capped(m_health[i].LastFailure()).utf8_string();
        out.push_back(site);
    }
    return out;
}

}  // namespace controller
