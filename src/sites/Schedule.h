// What the hours say at each tick: which sites are in their hours, whether
// the display sleeps on purpose, which screens are dark, and which sites to
// reload because their hours began or their screen came back. Everything is
// worked out again from the wall time at every tick, so a time that jumps (a
// new time zone, a clock set by hand, summer time, a resume from sleep) takes
// effect at the next tick; a site is reloaded once for all the reasons of one tick.
#pragma once

#include "sites/Hours.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace sites {

class Schedule {
public:
    using LocalTime = std::function<WallTime(std::time_t)>;
    explicit Schedule(LocalTime localTime = LocalWallTime);

    // The hours of each site (with its title, for the log) and of the screen
    // off. Returns a line for each entry that does not parse and was not told
    // before: it counts as always (the screen off: never).
    std::vector<std::string> SetHours(const std::vector<std::string>& titles, const std::vector<std::string>& siteHours,
                                      const std::string& screenOffHours);

    // The outcome of one tick.
    struct Step {
        std::vector<size_t> reload;  // each once, in order
        std::vector<bool> dark;      // per screen
        bool changed = false;        // a screen went dark or came back, or ScreenOff changed
    };
    // One tick at wall time `wall` and steady time `steady` (ms), for the
    // screens each showing its sites. The first tick reloads nothing: every
    // site is loading then anyway.
    Step Tick(std::time_t wall, int64_t steady, const std::vector<std::vector<size_t>>& screens);

    // A key or a click: a dark screen comes back for `seconds` (and input
    // meanwhile keeps it so). True when a screen was dark or kept light so.
    bool Wake(int64_t steady, int seconds);

    bool InHours(size_t site) const { return site >= m_inHours.size() || m_inHours[site]; }
    bool AnyInHours(const std::vector<size_t>& sites) const;
    // The display off on purpose now: in ScreenOffHours and not woken.
    bool ScreenOff() const { return m_offHours && !m_awake; }

private:
    bool Awake(int64_t steady) const { return steady < m_awakeUntil; }
    void AddReload(Step& step, size_t site) const;
    std::vector<size_t> HoursBegan(const WallTime& now);

    LocalTime m_localTime;
    std::vector<Hours> m_hours;
    Hours m_screenOff;
    bool m_screenOffSet = false;   // ScreenOffHours holds windows
    std::set<std::string> m_told;  // faults logged already
    std::vector<bool> m_inHours;
    std::vector<bool> m_dark;
    bool m_offHours = false;
    bool m_awake = false;
    bool m_started = false;
    int64_t m_awakeUntil = INT64_MIN;
};

}  // namespace sites
