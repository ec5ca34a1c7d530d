// The running sites: building the browsers, the first loads, recovery and the
// announcement of every change.
#include "sites/SiteSet.h"

#include "sites/SiteRules.h"

#include <wx/window.h>

#include <algorithm>

namespace sites {

SiteSet::SiteSet(const settings::Settings& settings, Services services)
    : m_settings(settings), m_services(std::move(services)) {
    auto make = [this](const wxString& purpose) {
        return m_services.makeTimer ? m_services.makeTimer(purpose) : std::make_unique<wxTimer>();
    };
    m_firstLoadTimer = make("first loads");
    m_firstLoadTimer->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { FirstLoadTurn(); });
    m_recoverNow = make("recovery");
    m_recoverNow->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
}

SiteSet::~SiteSet() {
    m_firstLoadTimer->Stop();
    m_recoverNow->Stop();
    for (SiteRuntime& site : m_sites) {
        site.browser->SetOnProgressChange(nullptr);
        site.browser->SetOnHealthChange(nullptr);
        site.browser->SetOnUserInput(nullptr);
    }
}

int64_t SiteSet::Now() const {
    if (m_services.milliseconds) return m_services.milliseconds();
    return wxGetLocalTimeMillis().GetValue();
}

void SiteSet::Announce(size_t site, const SiteChange& change) {
    for (const Listener& listener : m_listeners) listener(site, change);
}

void SiteSet::Build(wxWindow* parent, size_t shown) {
    m_firstLoadTimer->Stop();
    for (SiteRuntime& site : m_sites) {
        site.browser->SetOnProgressChange(nullptr);
        site.browser->SetOnHealthChange(nullptr);
    }
    m_sites.clear();
    m_waitingFirstLoads.clear();
    m_firstLoadsUnderWay.clear();
    m_firstLoadStarted.clear();
    m_loadingAlone.reset();
    m_shown = -1;
    m_shownFor = 0;
    if (m_lastProbe < 0) m_lastProbe = Now();  // the first question a whole interval after the start
    const size_t count = m_settings.sites.size();
    for (size_t i = 0; i < count; ++i) m_sites.push_back(MakeSite(parent, i));
    // Every site loads from the start: the shown one first and alone, then
    // the others a number at a time.
    if (count > 0) {
        m_waitingFirstLoads.push_back(shown);
        m_loadingAlone = shown;
    }
    for (size_t i = 0; i < count; ++i) {
        if (i != shown) m_waitingFirstLoads.push_back(i);
    }
    FirstLoadTurn();
}

SiteRuntime SiteSet::MakeSite(wxWindow* parent, size_t index) {
    const int shared = ProcessShareIndex(int(index), m_settings.sitesPerWebProcess, m_settings.maxWebProcesses);
    web::Browser* shareWith = shared >= 0 && size_t(shared) < m_sites.size() ? m_sites[size_t(shared)].browser.get()
                                                                             : nullptr;
    SiteRuntime site;
    site.browser = m_services.browsers(parent, shareWith);
    web::Browser& browser = *site.browser;
    browser.SetOnProgressChange([this](web::Browser* sender, int progress, int max) {
        OnProgress(sender, progress, max);
    });
    browser.SetOnHealthChange([this](web::Browser* sender, web::Browser::HealthEvent event) {
        OnHealth(sender, event);
    });
    browser.SetSilent(true);
    browser.SetRestricted(m_settings.locked);
    browser.SetOnUserInput([this](int functionKey) { return m_onPageInput && m_onPageInput(functionKey); });
    const int zoom = m_settings.sites[index].zoom.value_or(100);
    browser.SetZoom(zoom > 0 ? zoom : 100);
    return site;
}

size_t SiteSet::Update(wxWindow* parent, size_t shown, const std::vector<settings::Site>& before) {
    const bool sharing = m_settings.sitesPerWebProcess > 1;
    if (sharing || before.size() != m_sites.size()) {
        Build(parent, 0);
        return 0;
    }
    std::vector<SiteRuntime> old = std::move(m_sites);
    std::vector<bool> kept(old.size(), false);
    std::vector<size_t> from(m_settings.sites.size(), SIZE_MAX);  // the old place of each site kept
    m_sites.clear();
    for (size_t i = 0; i < m_settings.sites.size(); ++i) {
        for (size_t j = 0; j < old.size() && from[i] == SIZE_MAX; ++j) {
            if (!kept[j] && before[j].address == m_settings.sites[i].address) {
                kept[j] = true;
                from[i] = j;
            }
        }
        if (from[i] == SIZE_MAX) {
            m_sites.push_back(MakeSite(parent, i));
        } else {
            m_sites.push_back(std::move(old[from[i]]));
            const int zoom = m_settings.sites[i].zoom.value_or(100);
            m_sites.back().browser->SetZoom(zoom > 0 ? zoom : 100);
        }
    }
    for (size_t j = 0; j < old.size(); ++j) {
        if (kept[j]) continue;
        old[j].browser->SetOnProgressChange(nullptr);
        old[j].browser->SetOnHealthChange(nullptr);
        old[j].browser->SetOnUserInput(nullptr);
    }
    // The first loads: a kept site that still waited waits on in its new
    // place; a new site waits after them.
    std::vector<size_t> waiting;
    for (size_t i = 0; i < from.size(); ++i) {
        const bool wasWaiting = from[i] != SIZE_MAX && std::find(m_waitingFirstLoads.begin(), m_waitingFirstLoads.end(),
                                                                  from[i]) != m_waitingFirstLoads.end();
        if (from[i] == SIZE_MAX || wasWaiting) waiting.push_back(i);
    }
    m_waitingFirstLoads = waiting;
    m_firstLoadsUnderWay.clear();
    m_firstLoadStarted.clear();
    m_loadingAlone.reset();
    FirstLoadTurn();
    for (size_t i = 0; i < from.size(); ++i) {
        if (from[i] == shown) return i;
    }
    return 0;
}

void SiteSet::Close() {
    m_firstLoadTimer->Stop();
    m_recoverNow->Stop();
    for (size_t i = 0; i < m_sites.size(); ++i) {
        web::Browser& browser = *m_sites[i].browser;
        browser.SetOnHealthChange(nullptr);
        // A site still waiting for its first load has no page to leave, and
        // a navigation now would start its web process just to end it.
        if (!WaitingForFirstLoad(i)) browser.Navigate(settings::kBlankAddress);
        browser.SetOnProgressChange(nullptr);
    }
    m_waitingFirstLoads.clear();
}

std::vector<bool> SiteSet::Troubled() const {
    std::vector<bool> troubled;
    for (const SiteRuntime& site : m_sites) troubled.push_back(site.health.InTrouble());
    return troubled;
}

int SiteSet::IndexOf(const web::Browser* browser) const {
    for (size_t i = 0; i < m_sites.size(); ++i) {
        if (m_sites[i].browser.get() == browser) return int(i);
    }
    return -1;
}

bool SiteSet::SharesProcess(size_t site) const {
    const int process = m_sites.at(site).browser->WebProcessId();
    if (process <= 0) return false;
    for (size_t i = 0; i < m_sites.size(); ++i) {
        if (i != site && m_sites[i].browser->WebProcessId() == process) return true;
    }
    return false;
}

wxString SiteSet::HomeAddress(size_t site) const {
    // Files of earlier versions may hold addresses typed without a scheme.
    return SiteAddress(m_settings.sites.at(site).address);
}

bool SiteSet::WaitingForFirstLoad(size_t site) const {
    return std::find(m_waitingFirstLoads.begin(), m_waitingFirstLoads.end(), site) != m_waitingFirstLoads.end();
}

void SiteSet::StartFirstLoadNow(size_t site, const wxString& address, bool alone) {
    if (site >= m_sites.size()) return;
    m_waitingFirstLoads.erase(std::remove(m_waitingFirstLoads.begin(), m_waitingFirstLoads.end(), site),
                              m_waitingFirstLoads.end());
    m_firstLoadStarted[site] = Now();
    if (std::find(m_firstLoadsUnderWay.begin(), m_firstLoadsUnderWay.end(), site) == m_firstLoadsUnderWay.end())
        m_firstLoadsUnderWay.push_back(site);
    if (alone) m_loadingAlone = site;
    m_sites[site].browser->Navigate(address);
    if (m_waitingFirstLoads.empty()) m_firstLoadTimer->Stop();
}

void SiteSet::Navigate(size_t site, const wxString& address) {
    // A person's choice of page replaces the site's turn in the first loads.
    if (WaitingForFirstLoad(site)) StartFirstLoadNow(site, address);
    else if (site < m_sites.size()) m_sites[site].browser->Navigate(address);
}

void SiteSet::FirstLoadTurn() {
    // A first load counts against the limit until its page is no longer
    // loading; one that never ends stops counting after a while, so that a
    // hanging server does not hold the other sites back.
    const int64_t now = Now();
    constexpr int64_t kPatience = 10 * 1000;
    auto finished = [this, now](size_t i) {
        return i >= m_sites.size() || !m_sites[i].browser->Busy() || now - m_firstLoadStarted.at(i) > kPatience;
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
        if (i >= m_sites.size()) continue;
        m_firstLoadStarted[i] = now;
        m_firstLoadsUnderWay.push_back(i);
        m_sites[i].browser->Navigate(HomeAddress(i));
        launched = true;
    }
    m_waitingFirstLoads.erase(m_waitingFirstLoads.begin(), m_waitingFirstLoads.begin() + long(next));
    const int interval = launched ? 1 : 100;
    if (m_waitingFirstLoads.empty()) m_firstLoadTimer->Stop();
    else if (!m_firstLoadTimer->IsRunning() || m_firstLoadTimer->GetInterval() != interval)
        m_firstLoadTimer->Start(interval);
}

void SiteSet::OnProgress(web::Browser* sender, int progress, int progressMax) {
    const int index = IndexOf(sender);
    if (index < 0) return;
    // A load that starts or ends changes the site's state ("loading").
    if (progressMax > 0 && progress == 0) Announce(size_t(index), {SiteChange::Kind::LoadStarted});
    if (progress >= progressMax) Announce(size_t(index), {SiteChange::Kind::LoadFinished});
    if (m_onProgress) m_onProgress(size_t(index), progress, progressMax);
}

void SiteSet::OnHealth(web::Browser* sender, web::Browser::HealthEvent event) {
    using HealthEvent = web::Browser::HealthEvent;
    const int index = IndexOf(sender);
    if (index < 0) return;
    SiteHealth& health = m_sites[size_t(index)].health;
    SiteChange change{SiteChange::Kind::Health, event, health.InTrouble()};
    switch (event) {
        case HealthEvent::Loaded: health.Loaded(Now()); break;
        case HealthEvent::LoadFailed: health.LoadFailed(Now(), sender->LastLoadError()); break;
        case HealthEvent::ProcessEnded: health.ProcessEnded(Now(), sender->LastEndReason()); break;
        // A page that did not answer the regular question has not answered
        // since it was asked.
        case HealthEvent::Unresponsive: health.Unresponsive(m_probeAskedAt >= 0 ? m_probeAskedAt : Now()); break;
        case HealthEvent::Responsive: health.Responsive(); break;
    }
    Announce(size_t(index), change);
    // A crashed page comes back at once, from the event loop rather than
    // from inside the engine's signal.
    if (event == HealthEvent::ProcessEnded) m_recoverNow->StartOnce(10);
}

void SiteSet::Tick() {
    const int64_t now = Now();
    // When many pages are slow to answer at once, the machine is busy (many
    // sites starting, a swap storm) rather than each page hung: none is
    // ended until most of them answer again.
    const size_t notAnswering = size_t(std::count_if(m_sites.begin(), m_sites.end(),
                                                     [](const SiteRuntime& s) { return s.health.NotAnswering(); }));
    const bool machineBusy = notAnswering > 3 && notAnswering * 10 > m_sites.size();
    for (size_t i = 0; i < m_sites.size(); ++i) {
        SiteHealth& health = m_sites[i].health;
        web::Browser& browser = *m_sites[i].browser;
        if (!machineBusy && health.TakeHung(now, m_services.hungLimit)) browser.TerminateProcess();
        // The engine checks its own limit every 30 seconds, in which time a
        // page can take gigabytes; this looks every second, from outside, at
        // the cost of a few small reads and no wake-up of any web process.
        const long long limit = static_cast<long long>(m_settings.webProcessMemoryLimit) << 20;
        if (limit > 0 && browser.ProcessMemory() > limit) browser.EndForMemory();
        if (health.TakeDueReload(now)) {
            // The page it was showing, or its home when it never had one.
            wxString address = browser.LocationURL();
            if (address.empty()) address = HomeAddress(i);
            browser.Navigate(address);
        }
    }
    if (m_services.probeInterval > 0 && (m_lastProbe < 0 || now - m_lastProbe >= m_services.probeInterval)) Probe();
}

SiteTickDue SiteSet::CountTick(const AutomationSettings& automation, int current, bool paused) {
    SiteCounters counters;
    counters.shown = m_shown;
    counters.shownFor = m_shownFor;
    std::vector<SiteTiming> timings;
    for (size_t i = 0; i < m_sites.size() && i < m_settings.sites.size(); ++i) {
        const settings::Site& site = m_settings.sites[i];
        timings.push_back({site.showSeconds.value_or(-1), site.reloadSeconds.value_or(-1)});
        counters.sinceReload.push_back(m_sites[i].sinceReload);
    }
    const SiteTickDue due = CountSiteTick(counters, automation, timings, current, paused);
    for (size_t i = 0; i < timings.size(); ++i) m_sites[i].sinceReload = counters.sinceReload[i];
    m_shown = counters.shown;
    m_shownFor = counters.shownFor;
    return due;
}

void SiteSet::Probe() {
    // A page still silent now has not answered since the previous question.
    m_probeAskedAt = m_lastProbe;
    for (SiteRuntime& site : m_sites) site.browser->Probe();
    m_probeAskedAt = -1;
    m_lastProbe = Now();
}

void SiteSet::ForgetUnanswered() {
    for (SiteRuntime& site : m_sites) site.health.Responsive();
    m_lastProbe = Now();
    m_probeAskedAt = -1;
}

}  // namespace sites
