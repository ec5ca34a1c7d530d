// Hours: when a site is shown, or the screen is off, as a person writes it:
// "Mon-Fri 08:00-18:00; Sat 10:00-14:00". A window may cross midnight
// (22:00-06:00 belongs to the day it starts on); an empty text means always.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace sites {

// A moment in local wall time: what a clock on the wall says.
struct WallTime {
    int weekday = 0;  // 0 Monday … 6 Sunday
    int minute = 0;   // of the day, 0 … 1439
};

// The local wall time of `moment` in the time zone in force now. The zone is
// looked up again at each call, so that a new /etc/localtime (or TZ) takes
// effect at once.
WallTime LocalWallTime(std::time_t moment);

class Hours {
public:
    // Always: the empty text.
    Hours() = default;

    // Reads `text`; on a fault, `error` says what and where, and the hours
    // are "always" (a site is never hidden by a typing error).
    static Hours Parse(const std::string& text, std::string* error = nullptr);

    bool Always() const { return m_windows.empty(); }
    bool Contains(const WallTime& time) const;

private:
    struct Window {
        unsigned days = 0;  // bit 0 Monday … bit 6 Sunday
        int from = 0;       // minutes of the day
        int to = 0;         // 1 … 1440; at or before `from`: the window ends the next day
    };
    std::vector<Window> m_windows;
};

}  // namespace sites
