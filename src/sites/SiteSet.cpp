// The running sites: building the browsers, following new settings, what the
// set tells of a site, and the edits of a site.
#include "sites/SiteSet.h"

#include "sites/PageStyles.h"
#include "sites/SiteRules.h"

#include <wx/window.h>

#include <algorithm>

namespace sites {

SiteSet::SiteSet(settings::Settings& settings, Services services)
    : m_settings(settings), m_services(std::move(services)) {
    auto make = [this](const wxString& purpose) {
        return m_services.makeTimer ? m_services.makeTimer(purpose) : std::make_unique<wxTimer>();
    };
    m_firstLoadTimer = make("first loads");
    m_firstLoadTimer->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { FirstLoadTurn(); });
    m_recoverNow = make("recovery");
    m_recoverNow->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
    m_styles = std::make_unique<PageStyles>([this] { ApplyPageExtras(); });
}

SiteSet::~SiteSet() {
    m_firstLoadTimer->Stop();
    m_recoverNow->Stop();
    for (SiteRuntime& site : m_sites) Unhook(site);
}

void SiteSet::Unhook(SiteRuntime& site) {
    site.browser->SetOnProgressChange(nullptr);
    site.browser->SetOnHealthChange(nullptr);
    site.browser->SetOnUserInput(nullptr);
}

void SiteSet::Announce(size_t site, SiteChange::Kind kind, web::Browser::HealthEvent event, bool wasInTrouble) {
    SiteChange change;
    change.kind = kind;
    change.event = event;
    change.wasInTrouble = wasInTrouble;
    change.site = Snapshot(site);
    Log(change);
    for (const Listener& listener : m_listeners) listener(change);
}

void SiteSet::Build(const std::vector<size_t>& shown) {
    m_firstLoadTimer->Stop();
    for (SiteRuntime& site : m_sites) Unhook(site);
    m_sites.clear();
    m_waitingFirstLoads.clear();
    m_firstLoadsUnderWay.clear();
    m_firstLoadStarted.clear();
    m_loadingAlone.reset();
    if (m_lastProbe < 0) m_lastProbe = Now();  // the first question a whole interval after the start
    const size_t count = m_settings.sites.size();
    for (size_t i = 0; i < count; ++i) m_sites.push_back(MakeSite(i));
    // Every site loads from the start: the ones on screen first, the first
    // of them alone, then the others a number at a time.
    for (size_t i : shown)
        if (i < count && !WaitingForFirstLoad(i)) m_waitingFirstLoads.push_back(i);
    if (!m_waitingFirstLoads.empty()) m_loadingAlone = m_waitingFirstLoads.front();
    for (size_t i = 0; i < count; ++i)
        if (!WaitingForFirstLoad(i)) m_waitingFirstLoads.push_back(i);
    ApplyPageExtras();
    FirstLoadTurn();
}

SiteRuntime SiteSet::MakeSite(size_t index) {
    const int shared = ProcessShareIndex(int(index), m_settings.sitesPerWebProcess, m_settings.maxWebProcesses);
    web::Browser* shareWith = shared >= 0 && size_t(shared) < m_sites.size() ? m_sites[size_t(shared)].browser.get()
                                                                             : nullptr;
    SiteRuntime site;
    site.browser = m_services.browsers(m_services.pageParent(index), shareWith);
    web::Browser& browser = *site.browser;
    browser.SetOnProgressChange([this](web::Browser* sender, int progress, int max) {
        OnProgress(sender, progress, max);
    });
    browser.SetOnHealthChange([this](web::Browser* sender, web::Browser::HealthEvent event) {
        OnHealth(sender, event);
    });
    browser.SetSilent(true);
    browser.SetRestricted(m_settings.locked);
    browser.SetOnUserInput([this, &browser] {
        const int index = IndexOf(&browser);
        if (index >= 0 && m_onPageInput) m_onPageInput(size_t(index));
    });
    browser.SetZoom(Zoom(index));
    browser.SetPageExtras(PageExtrasFor(m_settings, index, HomeAddress(index), *m_styles));
    return site;
}

std::vector<size_t> SiteSet::Places(const std::vector<settings::Site>& before) const {
    // A site is the one before at the same address (the first not taken yet).
    std::vector<size_t> placeOf(before.size(), SIZE_MAX);
    std::vector<bool> taken(m_settings.sites.size(), false);
    for (size_t i = 0; i < taken.size(); ++i) {
        for (size_t j = 0; j < before.size() && !taken[i]; ++j) {
            if (placeOf[j] != SIZE_MAX || before[j].address != m_settings.sites[i].address) continue;
            placeOf[j] = i;
            taken[i] = true;
        }
    }
    return placeOf;
}

std::vector<size_t> SiteSet::Apply(const std::vector<settings::Site>& before, const std::vector<size_t>& shown) {
    const std::vector<size_t> placeOf = Places(before);
    // Sites grouped into shared processes are grouped anew.
    if (m_settings.sitesPerWebProcess > 1 || before.size() != m_sites.size()) {
        std::vector<size_t> shownNow;
        for (size_t i : shown)
            if (i < placeOf.size() && placeOf[i] != SIZE_MAX) shownNow.push_back(placeOf[i]);
        Build(shownNow.empty() ? std::vector<size_t>{0} : shownNow);
        return placeOf;
    }
    std::vector<size_t> from(m_settings.sites.size(), SIZE_MAX);  // the old place of each site kept
    for (size_t j = 0; j < placeOf.size(); ++j)
        if (placeOf[j] != SIZE_MAX) from[placeOf[j]] = j;
    std::vector<SiteRuntime> old = std::move(m_sites);
    m_sites.clear();
    for (size_t i = 0; i < from.size(); ++i)
        m_sites.push_back(from[i] == SIZE_MAX ? MakeSite(i) : std::move(old[from[i]]));
    for (SiteRuntime& gone : old)
        if (gone.browser) Unhook(gone);
    ApplyPageSettings();
    KeepWaiting(from);
    return placeOf;
}

void SiteSet::ApplyPageSettings() {
    for (size_t i = 0; i < m_sites.size(); ++i) {
        m_sites[i].browser->SetZoom(Zoom(i));
        m_sites[i].browser->SetRestricted(m_settings.locked);
    }
    ApplyPageExtras();
}

void SiteSet::KeepWaiting(const std::vector<size_t>& from) {
    // A kept site that still waited for its first load waits on in its new
    // place; a new site waits after them.
    std::vector<size_t> waiting;
    for (size_t i = 0; i < from.size(); ++i)
        if (from[i] == SIZE_MAX || WaitingForFirstLoad(from[i])) waiting.push_back(i);
    m_waitingFirstLoads = waiting;
    m_firstLoadsUnderWay.clear();
    m_firstLoadStarted.clear();
    m_loadingAlone.reset();
    FirstLoadTurn();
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

SiteSnapshot SiteSet::Snapshot(size_t site) const {
    const SiteRuntime& runtime = m_sites.at(site);
    const settings::Site& entry = m_settings.sites.at(site);
    SiteSnapshot snapshot;
    snapshot.index = site;
    snapshot.title = entry.title;
    snapshot.home = entry.address;
    snapshot.location = runtime.browser->LocationURL();
    snapshot.pageTitle = runtime.browser->LocationName();
    snapshot.loading = runtime.browser->Busy() || WaitingForFirstLoad(site);
    snapshot.health = runtime.health;
    snapshot.loadError = runtime.loadError;
    snapshot.banner = runtime.banner;
    snapshot.extras = ExtrasText(entry);
    return snapshot;
}

SiteMemory SiteSet::Memory(size_t site) const {
    const web::Browser& browser = *m_sites.at(site).browser;
    SiteMemory memory;
    memory.bytes = std::max(0LL, browser.ProcessMemory());
    const int process = browser.WebProcessId();
    for (size_t i = 0; i < m_sites.size() && process > 0 && !memory.shared; ++i)
        memory.shared = i != site && m_sites[i].browser->WebProcessId() == process;
    return memory;
}

bool SiteSet::PageContains(size_t site, const wxWindow* window) const {
    return site < m_sites.size() && m_sites[site].browser->Contains(window);
}

int SiteSet::IndexOf(const web::Browser* browser) const {
    for (size_t i = 0; i < m_sites.size(); ++i) {
        if (m_sites[i].browser.get() == browser) return int(i);
    }
    return -1;
}

void SiteSet::Rename(size_t site, const wxString& title, const wxString& address) {
    settings::Site& entry = m_settings.sites.at(site);
    entry.title = title;
    entry.address = address;
    Announce(site, SiteChange::Kind::Renamed);
}

int SiteSet::Zoom(size_t site) const {
    const int zoom = site < m_settings.sites.size() ? m_settings.sites[site].zoom.value_or(100) : 100;
    return zoom > 0 ? zoom : 100;
}

void SiteSet::SetZoom(size_t site, int percent) {
    // 100 is what a site without a zoom of its own shows: back at 100 % it reads as it did.
    m_settings.sites.at(site).zoom = percent == 100 ? std::nullopt : std::optional<int>(percent);
    m_sites.at(site).browser->SetZoom(percent);
}

void SiteSet::ApplyPageExtras() {
    std::vector<wxString> styles;
    for (const settings::Site& site : m_settings.sites)
        if (!site.style.empty() && std::find(styles.begin(), styles.end(), site.style) == styles.end())
            styles.push_back(site.style);
    m_styles->Watch(styles);
    for (size_t i = 0; i < m_sites.size() && i < m_settings.sites.size(); ++i)
        m_sites[i].browser->SetPageExtras(PageExtrasFor(m_settings, i, HomeAddress(i), *m_styles));
}

wxString SiteSet::HomeAddress(size_t site) const {
    // Files of earlier versions may hold addresses typed without a scheme.
    return SiteAddress(m_settings.sites.at(site).address);
}

}  // namespace sites
