// Which monitor each screen of a wall goes to.
#include "desktop/MonitorChoice.h"

#include <gtest/gtest.h>

namespace {

using desktop::MonitorInfo;

const std::vector<MonitorInfo> kTwo = {{"HDMI-1", true}, {"DP-2", false}};
const std::vector<MonitorInfo> kPrimarySecond = {{"HDMI-1", false}, {"DP-2", true}, {"DP-3", false}};
const std::vector<MonitorInfo> kOne = {{"eDP-1", true}};
const std::vector<MonitorInfo> kNoPrimary = {{"HEADLESS-1", false}, {"HEADLESS-2", false}};

TEST(MonitorChoice, EachScreenToItsMonitorOrWaiting) {
    const struct {
        const char* what;
        std::vector<std::string> wanted;
        std::vector<MonitorInfo> monitors;
        std::vector<int> chosen;
    } cases[] = {
        {"by default, screen 1 on the primary, screen 2 on the next", {"", ""}, kTwo, {0, 1}},
        {"the primary counted first", {"", "", ""}, kPrimarySecond, {1, 0, 2}},
        {"no primary: the desktop's order", {"", ""}, kNoPrimary, {0, 1}},
        {"by name, in any case", {"dp-2", "HDMI-1"}, kTwo, {1, 0}},
        {"by number from 1", {"2", "1"}, kTwo, {1, 0}},
        {"a name that is missing waits", {"", "HDMI-7"}, kTwo, {0, -1}},
        {"a number past the last waits", {"", "3"}, kTwo, {0, -1}},
        {"number 0 is no monitor", {"0"}, kTwo, {-1}},
        {"one monitor: only screen 1 shows", {"", "", ""}, kOne, {0, -1, -1}},
        {"two screens asking for one monitor: the earlier keeps it", {"DP-2", "2"}, kTwo, {1, -1}},
        {"a default taken by a named screen waits", {"DP-2", ""}, kTwo, {1, -1}},
        {"no monitor at all", {"", "HDMI-1"}, {}, {-1, -1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(desktop::AssignMonitors(c.wanted, c.monitors), c.chosen) << c.what;
    }
}

}  // namespace
