// What the controller tells those who watch an unattended display: the
// service manager's status line, the metrics file for a monitoring system,
// and the banner over a site that went offline; and how it takes a stop of
// the program or a sleep of the machine (no page is taken for hung for it).
#include "app/Controller.h"

#include "desktop/Log.h"
#include "desktop/MetricsFile.h"
#include "desktop/ScreenSaverInhibitor.h"
#include "desktop/SleepWatcher.h"

#include <algorithm>
#include <utility>

namespace app {

namespace {

// How often the metrics file is written, in ticks.
constexpr int kMetricsTicks = 15;

}  // namespace

std::string ServiceStatusText(const std::vector<sites::SiteState>& states) {
    using sites::SiteState;
    // In this order, each only when some site is in that state.
    static const std::pair<SiteState, const char*> words[] = {
        {SiteState::Loaded, "loaded"},   {SiteState::Loading, "loading"}, {SiteState::WaitingToRetry, "unreachable"},
        {SiteState::Hung, "hung"}, {SiteState::Crashed, "crashed"},
    };
    std::string text = std::to_string(states.size()) + (states.size() == 1 ? " site" : " sites");
    for (const auto& [state, word] : words) {
        size_t count = 0;
        for (SiteState s : states) count += s == state;
        if (count > 0) text += ", " + std::to_string(count) + " " + word;
    }
    return text;
}

void Controller::ReportStatus() {
    if (!m_services.onStatus) return;
    std::vector<sites::SiteState> states;
    // A site still waiting for its first load counts as loading.
    for (size_t i = 0; i < m_sites->Count(); ++i)
        states.push_back(sites::StateOf(m_sites->Health(i),
                                        m_sites->Browser(i).Busy() || m_sites->WaitingForFirstLoad(i)));
    m_services.onStatus(ServiceStatusText(states));
}

int64_t Controller::UnixTime(int64_t steady) const {
    // From one fixed pair of clocks, so that the same moment always reads the same second.
    return int64_t(m_wallAtStart) + (steady - m_steadyAtStart) / 1000;
}

void Controller::WriteMetrics() {
    const wxString path = Config().metricsFile;
    if (path.empty()) return;
    if (m_ticksToMetrics-- > 0) return;
    m_ticksToMetrics = kMetricsTicks - 1;
    desktop::Metrics metrics;
    for (size_t i = 0; i < m_sites->Count() && i < Config().sites.size(); ++i) {
        const sites::SiteHealth& health = m_sites->Health(i);
        desktop::SiteMetrics site;
        site.index = int(i);
        site.title = desktop::Capped(Config().sites[i].title).utf8_string();
        site.up = health.LastGoodLoad() >= 0 && !health.InTrouble() && !health.NotAnswering();
        site.failures = (unsigned long long)health.Failures();
        site.lastGoodLoad = health.LastGoodLoad() >= 0 ? UnixTime(health.LastGoodLoad()) : 0;
        site.memoryBytes = std::max(0LL, m_sites->Browser(i).ProcessMemory());
        metrics.sites.push_back(site);
    }
    metrics.paused = Paused();
    metrics.startTime = m_wallAtStart;
    const std::string why = desktop::WriteMetricsFile(path.utf8_string(), desktop::FormatMetrics(metrics));
    if (why.empty()) {
        if (m_metricsFailed) desktop::Log(desktop::LogLevel::Info, "The metrics file is written again.");
        m_metricsFailed = false;
    } else if (!m_metricsFailed) {
        m_metricsFailed = true;
        desktop::Log(desktop::LogLevel::Warning,
                     "The metrics file " + path + " could not be written: " + wxString::FromUTF8(why));
    }
}

// ---------------------------------------------------------------------------
// A stop of the program, a sleep of the machine

void Controller::ForgetStoppedTime() {
    // The pages had no chance to answer while everything stood still: what
    // they did not answer before is forgotten, and they are asked again now.
    m_sites->ForgetUnanswered();
    m_sites->Probe();
    m_lastTick = Now();
}

void Controller::Sleeping() {
    desktop::Log(desktop::LogLevel::Info, "The machine goes to sleep.");
    if (m_tick) m_tick->Stop();
}

void Controller::Resumed() {
    desktop::Log(desktop::LogLevel::Info, "The machine woke up.");
    ForgetStoppedTime();
    if (m_tick && !m_busy) m_tick->Start(1000);
}

// ---------------------------------------------------------------------------
// The banner over a site that went offline

wxString Controller::OfflineBannerText(size_t site) const {
    const sites::SiteHealth& health = m_sites->Health(site);
    const int64_t now = Now();
    const std::time_t wall = WallNow();
    wxString text = wxString::FromUTF8("Offline since ") + sites::ClockText(health.TroubleSince(), now, wall);
    if (health.ReloadDue() >= 0)
        text += wxString::FromUTF8(" \u00b7 next try ") + sites::ClockText(health.ReloadDue(), now, wall);
    return text;
}

void Controller::ShowOfflineBanner(size_t site, const sites::SiteChange& change) {
    if (change.kind != sites::SiteChange::Kind::Health || site >= m_sites->Count()) return;
    if (m_banners.size() < m_sites->Count()) m_banners.resize(m_sites->Count());
    using HealthEvent = web::Browser::HealthEvent;
    OfflineBanner& banner = m_banners[site];
    const bool shown = !banner.text.empty();
    switch (change.event) {
        case HealthEvent::LoadFailed:
            // A site that never loaded, or whose process ended since, has no
            // page of its own to keep: the engine's error page shows instead.
            if (!banner.pageKept || m_sites->Health(site).LastGoodLoad() < 0) return;
            banner.text = OfflineBannerText(site);
            m_sites->Browser(site).ShowBanner(banner.text);
            return;
        case HealthEvent::Loaded: banner.pageKept = true; break;
        case HealthEvent::ProcessEnded: banner.pageKept = false; break;
        case HealthEvent::Unresponsive:
        case HealthEvent::Responsive: return;
    }
    if (!shown) return;
    banner.text.clear();
    m_sites->Browser(site).HideBanner();
}

void Controller::RefreshOfflineBanners() {
    for (size_t i = 0; i < m_banners.size() && i < m_sites->Count(); ++i) {
        OfflineBanner& banner = m_banners[i];
        // While a retry runs no next try is set; the banner keeps its text.
        if (banner.text.empty() || m_sites->Health(i).ReloadDue() < 0) continue;
        const wxString text = OfflineBannerText(i);
        if (text == banner.text) continue;
        banner.text = text;
        m_sites->Browser(i).ShowBanner(text);
    }
}

}  // namespace app
