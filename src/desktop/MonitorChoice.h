// Which monitor each screen of a wall goes to. A screen names its monitor by
// the desktop's connector name (HDMI-1) or its number from 1 in the desktop's
// order; without one, screen 1 goes to the primary monitor and screen N to
// the Nth (the primary counted first). A screen whose monitor is missing, or
// taken by an earlier screen, waits: it never shows on another's monitor.
#pragma once

#include <string>
#include <vector>

namespace desktop {

struct MonitorInfo {
    std::string connector;  // as the desktop names it: "HDMI-1", "HEADLESS-2"
    bool primary = false;
};

// For screen i (0 is screen 1) with the Monitor= text `wanted[i]` (empty:
// none), the index into `monitors` it shows on, or -1 while it waits.
std::vector<int> AssignMonitors(const std::vector<std::string>& wanted, const std::vector<MonitorInfo>& monitors);

}  // namespace desktop
