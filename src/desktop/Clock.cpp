// The steady clock is GLib's monotonic one, the clock the main loop's timers run on.
#include "desktop/Clock.h"

#include <glib.h>

#include <utility>

namespace desktop {

int64_t SteadyMilliseconds() { return g_get_monotonic_time() / 1000; }

Clock::Clock(Steady steady, Wall wall) : m_steady(std::move(steady)), m_wall(std::move(wall)) {
    m_wallAtStart = WallNow();
    m_steadyAtStart = Now();
}

int64_t Clock::Now() const { return m_steady ? m_steady() : SteadyMilliseconds(); }

std::time_t Clock::WallNow() const { return m_wall ? m_wall() : std::time(nullptr); }

int64_t Clock::UnixTime(int64_t steady) const { return int64_t(m_wallAtStart) + (steady - m_steadyAtStart) / 1000; }

}  // namespace desktop
