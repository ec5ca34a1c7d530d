// The running sites: setting them up and making their browsers, following new
// settings, what the set tells of a site, and the edits of a site.
#include "sites/SiteSet.h"

#include "sites/PageStyles.h"
#include "sites/SiteRules.h"

#include <wx/window.h>

#include <algorithm>
#include <unordered_map>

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

void SiteSet::Unhook(SiteRuntime& site) { site.browser->Detach(); }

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
    m_firstLoadsUnderWay.clear();
    m_loadingAlone.reset();
    if (m_lastProbe < 0) m_lastProbe = Now();  // the first question a whole interval after the start
    const size_t count = m_settings.sites.size();
    m_sites.reserve(count);
    for (size_t i = 0; i < count; ++i) m_sites.push_back(MakeSite(i));
    // Every site loads from the start: the ones on screen first, the first
    // of them alone, then the others a number at a time.
    QueueWaiting();
    for (auto site = shown.rbegin(); site != shown.rend(); ++site)
        if (*site < count) m_firstLoadQueue.push_front(*site);
    if (!shown.empty() && shown.front() < count) m_loadingAlone = shown.front();
    ApplyPageExtras();
    FirstLoadTurn();
}

SiteRuntime SiteSet::MakeSite(size_t index) {
    SiteRuntime site;
    site.browser = std::make_unique<SiteBrowser>(
        index, [this](size_t place) { return MakeBrowser(place); },
        [this](size_t place) { Announce(place, SiteChange::Kind::BrowserMade); });
    site.waiting = true;
    SiteBrowser& browser = *site.browser;
    browser.SetOnProgressChange(
        [this](web::Browser* sender, int progress, int max) { OnProgress(sender, progress, max); });
    browser.SetOnHealthChange(
        [this](web::Browser* sender, web::Browser::HealthEvent event) { OnHealth(sender, event); });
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

std::unique_ptr<web::Browser> SiteSet::MakeBrowser(size_t index) {
    // A site that shares the process of an earlier one needs that one's
    // browser first (made, not loaded: that waits for its own turn).
    const int shared = ProcessShareIndex(int(index), m_settings.sitesPerWebProcess, m_settings.maxWebProcesses);
    web::Browser* shareWith =
        shared >= 0 && size_t(shared) < m_sites.size() ? &m_sites[size_t(shared)].browser->Make() : nullptr;
    return m_services.browsers(m_services.pageParent(index), shareWith);
}

// A page lives in its screen's window: a site moved to another screen is
// made anew there.
static wxString PlaceKey(const settings::Site& site) { return wxString::Format("%d\n", site.screen) + site.address; }

std::vector<size_t> SiteSet::Places(const std::vector<settings::Site>& before) const {
    // A site is the one before at the same address (the first not taken
    // yet): a list of thousands is matched in one pass over each.
    std::unordered_map<wxString, std::deque<size_t>, wxStringHash, wxStringEqual> places;
    for (size_t i = 0; i < m_settings.sites.size(); ++i) places[PlaceKey(m_settings.sites[i])].push_back(i);
    std::vector<size_t> placeOf(before.size(), SIZE_MAX);
    for (size_t j = 0; j < before.size(); ++j) {
        const auto found = places.find(PlaceKey(before[j]));
        if (found == places.end() || found->second.empty()) continue;
        placeOf[j] = found->second.front();
        found->second.pop_front();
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
    m_sites.reserve(from.size());
    for (size_t i = 0; i < from.size(); ++i) {
        m_sites.push_back(from[i] == SIZE_MAX ? MakeSite(i) : std::move(old[from[i]]));
        m_sites.back().browser->SetPlace(i);
    }
    for (SiteRuntime& gone : old)
        if (gone.browser) Unhook(gone);
    ApplyPageSettings();
    KeepWaiting();
    return placeOf;
}

void SiteSet::ApplyPageSettings() {
    for (size_t i = 0; i < m_sites.size(); ++i) {
        m_sites[i].browser->SetZoom(Zoom(i));
        m_sites[i].browser->SetRestricted(m_settings.locked);
    }
    ApplyPageExtras();
}

void SiteSet::KeepWaiting() {
    // A kept site that still waited for its first load waits on in its new
    // place, a new site in its own.
    QueueWaiting();
    m_firstLoadsUnderWay.clear();
    m_loadingAlone.reset();
    FirstLoadTurn();
}

void SiteSet::QueueWaiting() {
    m_firstLoadQueue.clear();
    for (size_t i = 0; i < m_sites.size(); ++i)
        if (m_sites[i].waiting) m_firstLoadQueue.push_back(i);
}

void SiteSet::Close() {
    m_firstLoadTimer->Stop();
    m_recoverNow->Stop();
    for (SiteRuntime& site : m_sites) {
        SiteBrowser& browser = *site.browser;
        browser.SetOnHealthChange(nullptr);
        // A site still waiting for its first load has no page to leave, and
        // a navigation now would start its web process just to end it.
        if (!site.waiting && browser.Made()) browser.Navigate(settings::kBlankAddress);
        browser.SetOnProgressChange(nullptr);
        site.waiting = false;
    }
    m_firstLoadQueue.clear();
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
    snapshot.loading = runtime.browser->Busy() || runtime.waiting;
    snapshot.health = runtime.health;
    snapshot.loadError = runtime.loadError;
    snapshot.banner = runtime.banner;
    snapshot.extras = ExtrasText(entry);
    return snapshot;
}

std::vector<SiteMemory> SiteSet::Memories() const {
    // Thousands of sites share a few dozen processes: each is read once.
    std::unordered_map<int, int> pages;
    for (const SiteRuntime& site : m_sites) {
        const int process = site.browser->WebProcessId();
        if (process > 0) ++pages[process];
    }
    std::unordered_map<int, long long> bytes;
    std::vector<SiteMemory> memories;
    memories.reserve(m_sites.size());
    for (const SiteRuntime& site : m_sites) {
        const int process = site.browser->WebProcessId();
        const auto [known, fresh] = bytes.try_emplace(process, 0);
        if (fresh || process <= 0) known->second = std::max(0LL, site.browser->ProcessMemory());
        memories.push_back({known->second, process > 0 && pages[process] > 1});
    }
    return memories;
}

bool SiteSet::PageContains(size_t site, const wxWindow* window) const {
    return site < m_sites.size() && m_sites[site].browser->Contains(window);
}

int SiteSet::IndexOf(const web::Browser* browser) const {
    // Events come from the sites' own browsers, which know their place.
    const auto* site = dynamic_cast<const SiteBrowser*>(browser);
    if (!site || site->Place() >= m_sites.size() || m_sites[site->Place()].browser.get() != site) return -1;
    return int(site->Place());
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
