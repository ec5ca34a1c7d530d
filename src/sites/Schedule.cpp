// The hours applied tick by tick.
#include "sites/Schedule.h"

#include <algorithm>
#include <utility>

namespace sites {

Schedule::Schedule(LocalTime localTime) : m_localTime(std::move(localTime)) {}

std::vector<std::string> Schedule::SetHours(const std::vector<std::string>& titles,
                                            const std::vector<std::string>& siteHours,
                                            const std::string& screenOffHours) {
    std::vector<std::string> said;
    auto read = [&](const std::string& who, const std::string& text) {
        std::string error;
        Hours hours = Hours::Parse(text, &error);
        // The whole line is the key in m_told, so a different faulty text is reported anew, while
        // the same one, set again at each reading of the settings, is not.
        const std::string line = who + ": \"" + text + "\": " + error;
        if (!error.empty() && m_told.insert(line).second) said.push_back(line);
        return hours;
    };
    m_hours.clear();
    for (size_t i = 0; i < siteHours.size(); ++i)
        m_hours.push_back(read("Hours of " + (i < titles.size() ? titles[i] : std::to_string(i + 1)), siteHours[i]));
    m_screenOff = read("ScreenOffHours", screenOffHours);
    // An empty Hours means always, which here would keep the screen off for good. The flag turns
    // both an empty and a faulty entry into "never off".
    m_screenOffSet = !m_screenOff.Always();
    // A site's place may hold another site now: what it was is not known.
    m_inHours.resize(m_hours.size(), true);
    return said;
}

// False for an empty list, so a screen without sites counts as having none in hours.
bool Schedule::AnyInHours(const std::vector<size_t>& sites) const {
    return std::any_of(sites.begin(), sites.end(), [this](size_t site) { return InHours(site); });
}

// Compares each site with its state at the last tick and stores the new one, so a beginning is
// reported once. The first tick only records.
std::vector<size_t> Schedule::HoursBegan(const WallTime& now) {
    std::vector<size_t> began;
    for (size_t i = 0; i < m_hours.size(); ++i) {
        const bool in = m_hours[i].Contains(now);
        if (in && !m_inHours[i] && m_started) began.push_back(i);
        m_inHours[i] = in;
    }
    return began;
}

void Schedule::AddReload(Step& step, size_t site) const {
    if (std::find(step.reload.begin(), step.reload.end(), site) == step.reload.end()) step.reload.push_back(site);
}

// The order matters: HoursBegan refreshes the m_inHours that AnyInHours reads below, and `wasOff`
// must be taken before m_offHours and m_awake change.
Schedule::Step Schedule::Tick(std::time_t wall, int64_t steady, const std::vector<std::vector<size_t>>& screens) {
    const WallTime now = m_localTime(wall);
    Step step;
    for (size_t site : HoursBegan(now)) AddReload(step, site);
    const bool wasOff = ScreenOff();
    m_offHours = m_screenOffSet && m_screenOff.Contains(now);
    m_awake = Awake(steady);
    step.changed = wasOff != ScreenOff();
    m_dark.resize(screens.size(), false);
    for (size_t k = 0; k < screens.size(); ++k) {
        // Being awake overrides both reasons for darkness, so a wake by input also counts as a
        // screen coming back and reloads its sites.
        const bool dark = !m_awake && (m_offHours || !AnyInHours(screens[k]));
        // A screen that comes back shows every one of its sites fresh.
        if (m_dark[k] && !dark && m_started)
            for (size_t site : screens[k]) AddReload(step, site);
        step.changed = step.changed || dark != m_dark[k];
        m_dark[k] = dark;
    }
    // Sites were added by reason, not by number: if site 4 begins its hours and a screen with 1
    // and 4 returns, the list is 4, 1 and becomes 1, 4.
    std::sort(step.reload.begin(), step.reload.end());
    step.dark = m_dark;
    m_started = true;
    return step;
}

// Only moves the deadline; m_awake and the dark screens follow at the next Tick. With `steady`
// 5000 and 30 seconds the deadline is 35000, and a tick at exactly 35000 is no longer awake.
bool Schedule::Wake(int64_t steady, int seconds) {
    const bool wanted = m_offHours || std::find(m_dark.begin(), m_dark.end(), true) != m_dark.end() || m_awake;
    if (!wanted) return false;
    m_awakeUntil = steady + int64_t(seconds) * 1000;
    return true;
}

}  // namespace sites
