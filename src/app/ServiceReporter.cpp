// The status line, the metrics file and the screen saver.
#include "app/ServiceReporter.h"

#include "desktop/Log.h"
#include "desktop/MetricsFile.h"
#include "desktop/ScreenSaverInhibitor.h"
#include "sites/SiteSet.h"

#include <utility>

namespace app {

namespace {

// How often the metrics file is written, in ticks.
constexpr int kMetricsTicks = 15;

}  // namespace

// The total counts all the sites, while the words cover just the states in the table, so a state
// without an entry there adds to the total alone. Two loaded sites and one waiting to retry give
// "3 sites, 2 loaded, 1 unreachable"; no sites at all give "0 sites".
std::string ServiceStatusText(const std::vector<sites::SiteState>& states) {
    using sites::SiteState;
    // In this order, each only when some site is in that state.
    static const std::pair<SiteState, const char*> words[] = {
        {SiteState::Loaded, "loaded"}, {SiteState::Loading, "loading"}, {SiteState::WaitingToRetry, "unreachable"},
        {SiteState::Hung, "hung"},     {SiteState::Crashed, "crashed"},
    };
    std::string text = std::to_string(states.size()) + (states.size() == 1 ? " site" : " sites");
    for (const auto& [state, word] : words) {
        size_t count = 0;
        for (SiteState s : states) count += s == state;
        if (count > 0) text += ", " + std::to_string(count) + " " + word;
    }
    return text;
}

ServiceReporter::ServiceReporter(std::function<void(const std::string&)> onStatus, bool screenSaver,
                                 const desktop::Clock& clock)
    : m_onStatus(std::move(onStatus)), m_clock(clock) {
    // Without the flag the pointer stays null, and HoldScreenSaver returns at once on that; no
    // other method has to know the choice.
    if (screenSaver) m_screenSaver = std::make_unique<desktop::ScreenSaverInhibitor>();
}

// Defined here because the header just forward-declares ScreenSaverInhibitor, and unique_ptr needs
// the complete type to delete it.
ServiceReporter::~ServiceReporter() = default;

void ServiceReporter::Report(const sites::SiteSet& sites, bool paused, const wxString& metricsFile,
                             const std::vector<int>& screens) {
    if (m_onStatus) {
        std::vector<sites::SiteState> states;
        // A site still waiting for its first load counts as loading.
        for (size_t i = 0; i < sites.Count(); ++i) {
            const sites::SiteSnapshot site = sites.Snapshot(i);
            states.push_back(sites::StateOf(site.health, site.loading));
        }
        m_onStatus(ServiceStatusText(states) + (m_screenOff ? "; screen off (scheduled)" : ""));
    }
    // The count starts at 0, so the first call with a path writes and sets it to 14. The next
    // fourteen calls find 14 down to 1 and return; the one after finds 0 and writes again. An
    // empty path is tested first and leaves the count standing.
    if (metricsFile.empty() || m_ticksToMetrics-- > 0) return;
    m_ticksToMetrics = kMetricsTicks - 1;
    WriteMetrics(sites, paused, metricsFile, screens);
}

std::string MetricsText(const sites::SiteSet& sites, bool paused, bool screenOn, const desktop::Clock& clock,
                        const std::vector<int>& screens) {
    desktop::Metrics metrics;
    // Read by the same index as the sites, so it must hold an entry for each of them.
    const std::vector<sites::SiteMemory> memories = sites.Memories();
    for (size_t i = 0; i < sites.Count(); ++i) {
        const sites::SiteSnapshot site = sites.Snapshot(i);
        const sites::SiteHealth& health = site.health;
        desktop::SiteMetrics entry;
        entry.index = int(i);
        entry.title = desktop::Capped(site.title).utf8_string();
        // A negative time means no good load so far: a site still on its first load is reported as
        // not up.
        entry.up = health.LastGoodLoad() >= 0 && !health.InTrouble() && !health.NotAnswering();
        entry.failures = (unsigned long long)health.Failures();
        // The health keeps its times on the program's clock, which turns them into Unix time; 0
        // stands for no good load.
        entry.lastGoodLoad = health.LastGoodLoad() >= 0 ? clock.UnixTime(health.LastGoodLoad()) : 0;
        entry.memoryBytes = memories[i].bytes;
        entry.screen = i < screens.size() ? screens[i] : 0;
        metrics.sites.push_back(entry);
    }
    metrics.paused = paused;
    metrics.screenOn = screenOn;
    metrics.startTime = clock.Started();
    return desktop::FormatMetrics(metrics);
}

void ServiceReporter::WriteMetrics(const sites::SiteSet& sites, bool paused, const wxString& path,
                                   const std::vector<int>& screens) {
    // An empty string means success; otherwise it holds the reason for the log.
    const std::string why =
        desktop::WriteMetricsFile(path.utf8_string(), MetricsText(sites, paused, !m_screenOff, m_clock, screens));
    if (why.empty()) {
        if (m_metricsFailed) desktop::Log(desktop::LogLevel::Info, "The metrics file is written again.");
        m_metricsFailed = false;
    } else if (!m_metricsFailed) {
        // Set at the first failure, so two failed writes and then a good one log one warning and
        // one "written again".
        m_metricsFailed = true;
        desktop::Log(desktop::LogLevel::Warning,
                     "The metrics file " + path + " could not be written: " + wxString::FromUTF8(why) + ".");
    }
}

void ServiceReporter::FullScreen(bool any) {
    m_fullScreen = any;
    HoldScreenSaver();
}

void ServiceReporter::ScreenOff(bool off) {
    // A repeated call with the same state must end here, or each one would reset the count below
    // and force a metrics write.
    if (off == m_screenOff) return;
    m_screenOff = off;
    // The metrics say it at once, not at the next fifteenth second.
    m_ticksToMetrics = 0;
    HoldScreenSaver();
}

// Decides from both flags together, so FullScreen and ScreenOff may come in either order: a
// display switched on again while in full screen holds the screen saver off without another
// FullScreen call.
void ServiceReporter::HoldScreenSaver() {
    if (!m_screenSaver) return;
    if (m_fullScreen && !m_screenOff) m_screenSaver->Inhibit("Showing web sites in full screen");
    else m_screenSaver->Release();
}

// With the pointer null, later FullScreen and ScreenOff calls still keep their flags but no longer
// reach the screen saver.
void ServiceReporter::Release() { m_screenSaver.reset(); }

}  // namespace app
