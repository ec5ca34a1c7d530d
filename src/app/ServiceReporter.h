// What the program tells those who watch an unattended display: the service
// manager's status line every second, the metrics file for a monitoring
// system every fifteen, and the session's screen saver held off while a
// screen fills the screen.
#pragma once

#include "desktop/Clock.h"
#include "sites/SiteHealth.h"

#include <wx/string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace desktop {
class ScreenSaverInhibitor;
}  // namespace desktop
namespace sites {
class SiteSet;
}  // namespace sites

namespace app {

// The status line from the states of the sites, counted by state.
std::string ServiceStatusText(const std::vector<sites::SiteState>& states);

// The sites' health in Prometheus' text format: what the metrics file holds.
// `screens` holds each site's screen from 1 on a wall, for the `screen`
// label (empty: a lone screen, whose series carry none).
std::string MetricsText(const sites::SiteSet& sites, bool paused, bool screenOn, const desktop::Clock& clock,
                        const std::vector<int>& screens = {});

class ServiceReporter {
public:
    // `onStatus` takes the status line (none when empty); the screen saver
    // is held off only with `screenSaver`.
    ServiceReporter(std::function<void(const std::string&)> onStatus, bool screenSaver, const desktop::Clock& clock);
    ~ServiceReporter();

    // One second: the status line, and the metrics file at `metricsFile`
    // (none when empty) at the first second and every fifteenth after it;
    // `screens` holds each site's screen from 1 on a wall (empty: a lone screen).
    void Report(const sites::SiteSet& sites, bool paused, const wxString& metricsFile,
                const std::vector<int>& screens = {});
    // Whether any screen fills the screen now.
    void FullScreen(bool any);
    // The display off on purpose: said as "off (scheduled)", and the screen
    // saver is the session's meanwhile (its own blanking may come too).
    void ScreenOff(bool off);
    bool ScreenOn() const { return !m_screenOff; }
    // The screen is the session's again (the program ends).
    void Release();

private:
    void WriteMetrics(const sites::SiteSet& sites, bool paused, const wxString& path, const std::vector<int>& screens);
    void HoldScreenSaver();

    std::function<void(const std::string&)> m_onStatus;
    const desktop::Clock& m_clock;
    std::unique_ptr<desktop::ScreenSaverInhibitor> m_screenSaver;
    int m_ticksToMetrics = 0;      // ticks until the metrics file is written
    bool m_metricsFailed = false;  // logged; quiet until a write succeeds
    bool m_fullScreen = false;
    bool m_screenOff = false;
};

}  // namespace app
