// How the sites fare: what a browser reports, recorded and announced; the
// offline banner over a page kept on screen; the log; and the second-by-
// second recovery and automation.
#include "sites/SiteSet.h"

#include "desktop/Log.h"

#include <algorithm>
#include <unordered_map>

namespace sites {

using HealthEvent = web::Browser::HealthEvent;

void SiteSet::OnProgress(web::Browser* sender, int progress, int progressMax) {
    const int index = IndexOf(sender);
    if (index < 0) return;
    // A load that starts or ends changes the site's state ("loading").
    if (progressMax > 0 && progress == 0) Announce(size_t(index), SiteChange::Kind::LoadStarted);
    if (progress >= progressMax) Announce(size_t(index), SiteChange::Kind::LoadFinished);
    if (m_onProgress) m_onProgress(size_t(index), progress, progressMax);
}

void SiteSet::OnHealth(web::Browser* sender, HealthEvent event) {
    const int index = IndexOf(sender);
    if (index < 0) return;
    SiteRuntime& site = m_sites[size_t(index)];
    const bool wasInTrouble = site.health.InTrouble();
    Record(site, event);
    ShowBanner(size_t(index), event);
    Announce(size_t(index), SiteChange::Kind::Health, event, wasInTrouble);
    // A crashed page comes back at once, from the event loop rather than
    // from inside the engine's signal.
    if (event == HealthEvent::ProcessEnded) m_recoverNow->StartOnce(10);
}

void SiteSet::Record(SiteRuntime& site, HealthEvent event) {
    SiteHealth& health = site.health;
    switch (event) {
        case HealthEvent::Loaded: health.Loaded(Now()); break;
        case HealthEvent::LoadFailed:
            site.loadError = site.browser->LastLoadError();
            health.LoadFailed(Now(), site.loadError);
            break;
        case HealthEvent::ProcessEnded: health.ProcessEnded(Now(), site.browser->LastEndReason()); break;
        // A page that did not answer the regular question has not answered
        // since it was asked.
        case HealthEvent::Unresponsive: health.Unresponsive(m_probeAskedAt >= 0 ? m_probeAskedAt : Now()); break;
        case HealthEvent::Responsive: health.Responsive(); break;
    }
}

void SiteSet::ShowBanner(size_t index, HealthEvent event) {
    SiteRuntime& site = m_sites[index];
    switch (event) {
        case HealthEvent::LoadFailed:
            // A site that never loaded, or whose process ended since, has no
            // page of its own to keep: the engine's error page shows instead.
            if (!site.pageKept || site.health.LastGoodLoad() < 0) return;
            site.banner = OfflineBannerText(site.health, Now(), m_services.clock.WallNow());
            site.browser->ShowBanner(site.banner);
            return;
        case HealthEvent::Loaded: site.pageKept = true; break;
        case HealthEvent::ProcessEnded: site.pageKept = false; break;
        case HealthEvent::Unresponsive:
        case HealthEvent::Responsive: return;
    }
    if (site.banner.empty()) return;
    site.banner.clear();
    site.browser->HideBanner();
}

void SiteSet::RefreshBanners() {
    for (SiteRuntime& site : m_sites) {
        // While a retry runs no next try is set; the banner keeps its text.
        if (site.banner.empty() || site.health.ReloadDue() < 0) continue;
        const wxString text = OfflineBannerText(site.health, Now(), m_services.clock.WallNow());
        if (text == site.banner) continue;
        site.banner = text;
        site.browser->ShowBanner(text);
    }
}

void SiteSet::Log(const SiteChange& change) const {
    if (change.kind != SiteChange::Kind::Health) return;
    const SiteSnapshot& site = change.site;
    const wxString name = desktop::Capped(site.title) + " (" + desktop::Capped(site.home) + "): ";
    const wxString trouble = TroubleText(site.health, Now(), m_services.clock.WallNow(), site.loadError);
    using desktop::LogLevel;
    switch (change.event) {
        case HealthEvent::Loaded:
            if (change.wasInTrouble) desktop::Log(LogLevel::Info, name + "recovered");
            else desktop::Log(LogLevel::Debug, name + "loaded");
            break;
        case HealthEvent::LoadFailed:
            desktop::Log(LogLevel::Warning, name + "load failed: " + site.loadError + ". " + trouble);
            break;
        case HealthEvent::ProcessEnded: desktop::Log(LogLevel::Warning, name + "web process ended. " + trouble); break;
        case HealthEvent::Unresponsive: desktop::Log(LogLevel::Info, name + "not answering"); break;
        case HealthEvent::Responsive: desktop::Log(LogLevel::Info, name + "answering again"); break;
    }
}

void SiteSet::Tick() {
    const int64_t now = Now();
    // When many pages are slow to answer at once, the machine is busy (many
    // sites starting, a swap storm) rather than each page hung: none is
    // ended until most of them answer again.
    // Sites still waiting for their turn have no page to count.
    size_t notAnswering = 0, pages = 0;
    for (const SiteRuntime& site : m_sites) {
        notAnswering += site.health.NotAnswering();
        pages += site.browser->Made();
    }
    const bool machineBusy = notAnswering > 3 && notAnswering * 10 > pages;
    // The engine checks its own limit every 30 seconds, in which time a
    // page can take gigabytes; this looks every second, from outside, at
    // the cost of one small read per web process and no wake-up of any.
    const long long limit = static_cast<long long>(m_settings.webProcessMemoryLimit) << 20;
    std::unordered_map<int, long long> memory;  // per web process, this second
    auto memoryOf = [&memory](const web::Browser& browser) {
        const int process = browser.WebProcessId();
        if (process <= 0) return browser.ProcessMemory();
        const auto [known, fresh] = memory.try_emplace(process, 0);
        if (fresh) known->second = browser.ProcessMemory();
        return known->second;
    };
    for (size_t i = 0; i < m_sites.size(); ++i) {
        SiteHealth& health = m_sites[i].health;
        SiteBrowser& browser = *m_sites[i].browser;
        if (!machineBusy && health.TakeHung(now, m_services.hungLimit)) browser.TerminateProcess();
        if (limit > 0 && browser.Made() && memoryOf(browser) > limit) browser.EndForMemory();
        if (health.TakeDueReload(now)) {
            // The page it was showing, or its home when it never had one.
            wxString address = browser.LocationURL();
            if (address.empty()) address = HomeAddress(i);
            browser.Navigate(address);
        }
    }
    RefreshBanners();
    if (m_services.probeInterval > 0 && (m_lastProbe < 0 || now - m_lastProbe >= m_services.probeInterval)) Probe();
}

SiteTickDue SiteSet::CountTick(const AutomationSettings& automation, const std::vector<size_t>& sites, int current,
                               bool paused, int& shownFor) {
    SiteCounters counters;
    counters.shownFor = shownFor;
    std::vector<SiteTiming> timings;
    for (size_t i : sites) {
        const settings::Site& site = m_settings.sites.at(i);
        timings.push_back(
            {site.showSeconds.value_or(-1), site.reloadSeconds.value_or(-1), m_sites.at(i).health.InTrouble()});
        counters.sinceReload.push_back(m_sites.at(i).sinceReload);
    }
    SiteTickDue due = CountSiteTick(counters, automation, timings, current, paused);
    for (size_t k = 0; k < sites.size(); ++k) m_sites[sites[k]].sinceReload = counters.sinceReload[k];
    for (size_t& reload : due.reload) reload = sites.at(reload);
    shownFor = counters.shownFor;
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
