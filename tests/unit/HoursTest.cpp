// Hours as people write them, and wall times against them, in the time zones
// of real displays on the days their clocks change.
#include "sites/Hours.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using sites::Hours;
using sites::WallTime;

constexpr int kMon = 0, kTue = 1, kFri = 4, kSat = 5, kSun = 6;

int At(int hours, int minutes) { return hours * 60 + minutes; }

struct Case {
    const char* hours;
    WallTime time;
    bool in;
};

TEST(Hours, WindowsByDayAndTime) {
    const Case cases[] = {
        {"", {kSun, At(3, 0)}, true},
        {"Mon-Fri 08:00-18:00", {kMon, At(8, 0)}, true},
        {"Mon-Fri 08:00-18:00", {kFri, At(17, 59)}, true},
        {"Mon-Fri 08:00-18:00", {kFri, At(18, 0)}, false},
        {"Mon-Fri 08:00-18:00", {kSat, At(12, 0)}, false},
        {"Mon-Fri 08:00-18:00; Sat 10:00-14:00", {kSat, At(12, 0)}, true},
        {"Mon+Wed+Fri 09:00-10:00", {kTue, At(9, 30)}, false},
        {"mon+wed+FRI 09:00 - 10:00", {kFri, At(9, 30)}, true},
        {"Fri-Mon 12:00-13:00", {kSun, At(12, 30)}, true},
        {"Fri-Mon 12:00-13:00", {kTue, At(12, 30)}, false},
        {"06:00-07:00", {kSun, At(6, 30)}, true},
        {"00:00-24:00", {kTue, At(23, 59)}, true},
        // Across midnight: the evening of the day named, and the morning after.
        {"22:00-06:00", {kTue, At(23, 0)}, true},
        {"22:00-06:00", {kTue, At(5, 59)}, true},
        {"22:00-06:00", {kTue, At(6, 0)}, false},
        {"Fri 22:00-06:00", {kSat, At(2, 0)}, true},
        {"Fri 22:00-06:00", {kFri, At(2, 0)}, false},
        {"Sun 22:00-06:00", {kMon, At(1, 0)}, true},
        {"Sun 22:00-06:00", {kSun, At(1, 0)}, false},
    };
    for (const Case& c : cases) {
        std::string error;
        const Hours hours = Hours::Parse(c.hours, &error);
        EXPECT_EQ(error, "") << c.hours;
        EXPECT_EQ(hours.Contains(c.time), c.in)
            << c.hours << " at day " << c.time.weekday << " minute " << c.time.minute;
    }
}

TEST(Hours, AFaultIsNamedAndCountsAsAlways) {
    const struct {
        const char* text;
        const char* named;
    } faults[] = {
        {"Mon-Fry 08:00-18:00", "\"Fry\" is not a day"},
        {"Mon 8:00-18:00", "is not a time"},
        {"Mon 08:00-25:00", "\"25:00\" is not a time of day"},
        {"Mon 24:00-06:00", "\"24:00\" is not a time of day"},
        {"Mon 08:60-09:00", "not a time of day"},
        {"Mon 08:00", "has no times"},
        {"Mon", "has no times"},
        {"Mon 08:00-18:00;", "an empty window"},
        {"09:00-09:00", "a window of no time"},
    };
    for (const auto& fault : faults) {
        std::string error;
        const Hours hours = Hours::Parse(fault.text, &error);
        EXPECT_NE(error.find(fault.named), std::string::npos) << fault.text << ": " << error;
        EXPECT_TRUE(hours.Always()) << fault.text;
    }
}

// The wall time of instants around the changes of summer time, read in the
// zone as the program reads it (TZ, looked up again at each call).
TEST(Hours, LocalTimeFollowsTheZoneAndItsSummerTime) {
    const struct {
        const char* zone;
        std::time_t utc;
        WallTime wall;
    } cases[] = {
        // Europe/Berlin, 2026-03-29: 02:00 CET becomes 03:00 CEST at 01:00 UTC.
        {"Europe/Berlin", 1774745940, {kSun, At(1, 59)}},
        {"Europe/Berlin", 1774746000, {kSun, At(3, 0)}},
        // 2026-10-25: 03:00 CEST becomes 02:00 CET at 01:00 UTC; 02:30 comes twice.
        {"Europe/Berlin", 1792888200, {kSun, At(2, 30)}},
        {"Europe/Berlin", 1792891800, {kSun, At(2, 30)}},
        // America/New_York, 2026-03-08: 02:00 EST becomes 03:00 EDT at 07:00 UTC.
        {"America/New_York", 1772953140, {kSun, At(1, 59)}},
        {"America/New_York", 1772953200, {kSun, At(3, 0)}},
        // 2026-11-01 at 06:00 UTC, 02:00 EDT becomes 01:00 EST.
        {"America/New_York", 1793512800, {kSun, At(1, 0)}},
        // Midnight in one zone is the evening before in another.
        {"UTC", 1774742400, {kSun, At(0, 0)}},
        {"America/New_York", 1774742400, {kSat, At(20, 0)}},
    };
    const char* before = std::getenv("TZ");
    const std::string kept = before ? before : "";
    for (const auto& c : cases) {
        setenv("TZ", c.zone, 1);
        const WallTime wall = sites::LocalWallTime(c.utc);
        EXPECT_EQ(wall.weekday, c.wall.weekday) << c.zone << " " << c.utc;
        EXPECT_EQ(wall.minute, c.wall.minute) << c.zone << " " << c.utc;
    }
    if (before) setenv("TZ", kept.c_str(), 1);
    else unsetenv("TZ");
}

// Across the night the clock skips an hour: a window inside the lost hour
// never begins, and one around it holds on both sides.
TEST(Hours, WindowsOnTheDaysTheClockChanges) {
    setenv("TZ", "Europe/Berlin", 1);
    const Hours lost = Hours::Parse("Sun 02:15-02:45");
    const Hours around = Hours::Parse("Sat 22:00-06:00");
    for (std::time_t t = 1774742400; t < 1774771200; t += 300) {  // Sun 00:00 … 08:00 UTC
        EXPECT_FALSE(lost.Contains(sites::LocalWallTime(t))) << t;
        const WallTime wall = sites::LocalWallTime(t);
        EXPECT_EQ(around.Contains(wall), wall.minute < At(6, 0)) << t;
    }
    unsetenv("TZ");
}

}  // namespace
