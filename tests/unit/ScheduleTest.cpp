// The hours applied tick by tick, with the clock and the time zone in the
// test's hands: each story is a row of ticks, each tick a wall time in a
// zone, and what it must reload and darken.
#include "sites/Schedule.h"

#include "common/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using sites::Schedule;

// Seconds since 1970 of a UTC date and time (2026-01-05 is a Monday).
std::time_t Utc(int year, int month, int day, int hour, int minute) {
    // The braces zero every field, so the seconds not given here are 0 and each wall time falls on
    // a whole minute.
    std::tm tm{};
    // tm counts years from 1900 and months from 0: January 2026 is stored as 126 and 0.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    // timegm reads the fields as UTC whatever TZ says; mktime would shift every instant by the
    // zone a story happens to have set.
    return timegm(&tm);
}

// One call of Schedule::Tick with its inputs and the answers it must give. The answers depend on
// the ticks before it in the same story, so ticks can't be reordered or dropped one by one.
struct Tick {
    const char* zone;
    std::time_t wall;
    int wakeSeconds;  // a key pressed just before the tick; 0: none
    // Site indices in the exact order Tick must return them; empty when nothing is to reload.
    std::vector<size_t> reload;
    // One flag for each entry of the story's screens, in the same order.
    std::vector<bool> dark;
    // What ScreenOff() must say after the tick. It is apart from dark: a screen whose sites are
    // all out of their hours is dark while this stays false.
    bool off;
};

// One run of a fresh Schedule. The position of an entry in hours is the site index used by screens
// and by each tick's reload; an empty entry means a site that is shown at all times, and an empty
// screenOff means no night.
struct Story {
    const char* name;
    std::vector<std::string> hours;
    const char* screenOff;
    std::vector<std::vector<size_t>> screens;
    std::vector<Tick> ticks;
};

// Keeps the TZ variable as it was and puts it back at the end of the scope, so a story's zone does
// not reach the tests that run after it in this process.
class TimeZone {
public:
    // A std::string can't be made from a null pointer, hence the "" for an unset TZ. m_had keeps
    // unset apart from set but empty, which the C library treats differently: the system's zone
    // against UTC.
    TimeZone() : m_before(std::getenv("TZ") ? std::getenv("TZ") : ""), m_had(std::getenv("TZ") != nullptr) {}
    ~TimeZone() {
        if (m_had) setenv("TZ", m_before.c_str(), 1);
        else unsetenv("TZ");
    }
    // Changes the environment and nothing else: tzset is not called, so the code under test has to
    // notice the new zone by itself.
    void Set(const char* zone) { setenv("TZ", zone, 1); }

private:
    // A copy, for the pointer from getenv may no longer hold once setenv has run.
    std::string m_before;
    bool m_had;
};

// Runs a story on one Schedule, which carries its state from tick to tick. The checks are EXPECT,
// so a wrong tick is reported and the rest still play.
void Play(const Story& story) {
    TimeZone zone;
    Schedule schedule;
    schedule.SetHours({}, story.hours, story.screenOff);
    // The steady clock in milliseconds, apart from the wall time: it moves on one second a tick
    // even when the wall time stands still, leaps or goes back.
    int64_t steady = 0;
    for (size_t i = 0; i < story.ticks.size(); ++i) {
        const Tick& tick = story.ticks[i];
        zone.Set(tick.zone);
        steady += 1000;
        // The key comes before the tick and at the same steady time, so this very tick must
        // already show its effect.
        if (tick.wakeSeconds > 0) schedule.Wake(steady, tick.wakeSeconds);
        const Schedule::Step step = schedule.Tick(tick.wall, steady, story.screens);
        EXPECT_EQ(step.reload, tick.reload) << story.name << ", tick " << i + 1;
        EXPECT_EQ(step.dark, tick.dark) << story.name << ", tick " << i + 1;
        EXPECT_EQ(schedule.ScreenOff(), tick.off) << story.name << ", tick " << i + 1;
    }
}

const char* kUtc = "UTC";
const char* kBerlin = "Europe/Berlin";
const char* kNewYork = "America/New_York";
// The dark flags of a wall with one screen; stories with two screens spell theirs out.
const std::vector<bool> kLight{false}, kDark{true};

// Most stories pair site 0, which has hours, with site 1, which has none: site 1 keeps the screen
// lit, so kLight holds even while site 0 is out and only the reloads tell when its hours begin.
TEST(Schedule, TimeThatJumpsTakesEffectAtTheNextTickAndReloadsOnce) {
    // A window includes its first minute and not its last. At 07:30 UTC it is 08:30 in Berlin,
    // before 09:00-17:00, but 09:30 in Helsinki, so the zone change alone reloads site 0. Berlin's
    // 01:00 UTC on 29 March is already 03:00, the start of its window. New York's 05:30 and 06:30
    // UTC on 1 November are both 01:30, with 01:50 between them, so the window is entered twice.
    const std::vector<Story> stories = {
        {"hours begin",
         {"Mon-Fri 08:00-18:00", ""},
         "",
         {{0, 1}},
         {{kUtc, Utc(2026, 1, 5, 7, 59), 0, {}, kLight, false},
          {kUtc, Utc(2026, 1, 5, 8, 0), 0, {0}, kLight, false},
          {kUtc, Utc(2026, 1, 5, 8, 1), 0, {}, kLight, false},
          {kUtc, Utc(2026, 1, 5, 18, 0), 0, {}, kLight, false}}},
        {"the first tick reloads nothing",
         {"08:00-18:00"},
         "",
         {{0}},
         {{kUtc, Utc(2026, 1, 5, 9, 0), 0, {}, kLight, false}}},
        {"across midnight, days on both sides",
         {"Fri 22:00-06:00", ""},
         "",
         {{0, 1}},
         {{kUtc, Utc(2026, 1, 9, 21, 59), 0, {}, kLight, false},
          {kUtc, Utc(2026, 1, 9, 22, 0), 0, {0}, kLight, false},
          {kUtc, Utc(2026, 1, 10, 5, 59), 0, {}, kLight, false},
          {kUtc, Utc(2026, 1, 10, 6, 0), 0, {}, kLight, false},
          {kUtc, Utc(2026, 1, 10, 22, 0), 0, {}, kLight, false}}},
        {"the time zone changes",
         {"09:00-17:00", ""},
         "",
         {{0, 1}},
         {{kBerlin, Utc(2026, 1, 5, 7, 30), 0, {}, kLight, false},
          {"Europe/Helsinki", Utc(2026, 1, 5, 7, 30), 0, {0}, kLight, false},
          {"Europe/Helsinki", Utc(2026, 1, 5, 7, 31), 0, {}, kLight, false},
          {kNewYork, Utc(2026, 1, 5, 7, 31), 0, {}, kLight, false}}},
        {"a clock set back and forth by hand",
         {"08:00-18:00", ""},
         "",
         {{0, 1}},
         {{kUtc, Utc(2026, 1, 5, 18, 5), 0, {}, kLight, false},
          {kUtc, Utc(2026, 1, 5, 17, 0), 0, {0}, kLight, false},
          {kUtc, Utc(2026, 1, 5, 19, 0), 0, {}, kLight, false},
          {kUtc, Utc(2026, 1, 6, 9, 0), 0, {0}, kLight, false}}},
        {"Berlin springs forward into a window",
         {"Sun 03:00-04:00", ""},
         "",
         {{0, 1}},
         {{kBerlin, Utc(2026, 3, 29, 0, 59), 0, {}, kLight, false},
          {kBerlin, Utc(2026, 3, 29, 1, 0), 0, {0}, kLight, false},
          {kBerlin, Utc(2026, 3, 29, 2, 0), 0, {}, kLight, false}}},
        {"Berlin falls back through a window",
         {"Sun 02:00-03:00", ""},
         "",
         {{0, 1}},
         {{kBerlin, Utc(2026, 10, 24, 23, 59), 0, {}, kLight, false},
          {kBerlin, Utc(2026, 10, 25, 0, 0), 0, {0}, kLight, false},
          {kBerlin, Utc(2026, 10, 25, 1, 0), 0, {}, kLight, false},  // 02:00 again, still in
          {kBerlin, Utc(2026, 10, 25, 2, 0), 0, {}, kLight, false}}},
        {"New York's hour twice: its window twice",
         {"01:30-01:45", ""},
         "",
         {{0, 1}},
         {{kNewYork, Utc(2026, 11, 1, 5, 0), 0, {}, kLight, false},
          {kNewYork, Utc(2026, 11, 1, 5, 30), 0, {0}, kLight, false},
          {kNewYork, Utc(2026, 11, 1, 5, 50), 0, {}, kLight, false},
          {kNewYork, Utc(2026, 11, 1, 6, 30), 0, {0}, kLight, false}}},
        {"New York springs over a window",
         {"Sun 02:15-02:45", ""},
         "",
         {{0, 1}},
         {{kNewYork, Utc(2026, 3, 8, 6, 59), 0, {}, kLight, false},
          {kNewYork, Utc(2026, 3, 8, 7, 0), 0, {}, kLight, false}}},
        {"a resume from sleep into the hours",
         {"08:00-18:00", ""},
         "",
         {{0, 1}},
         {{kUtc, Utc(2026, 1, 5, 7, 0), 0, {}, kLight, false},
          {kUtc, Utc(2026, 1, 5, 9, 0), 0, {0}, kLight, false},
          {kUtc, Utc(2026, 1, 5, 9, 0), 0, {}, kLight, false},
          {kUtc, Utc(2026, 1, 6, 7, 0), 0, {}, kLight, false}}},
        {"a bad entry counts as always",
         {"Mon-Fry 08:00-18:00"},
         "",
         {{0}},
         {{kUtc, Utc(2026, 1, 4, 3, 0), 0, {}, kLight, false}}},
    };
    for (const Story& story : stories) Play(story);
}

// Here reloads come from a screen lighting up again: every site on it is reloaded, even one whose
// own hours have not begun, and a site with both reasons is listed once.
TEST(Schedule, TheScreenOffAndTheDarkScreen) {
    // The key at steady 2000 for 2 seconds keeps the screen lit at 3000 and lets it go dark at
    // 4000. The key in the day comes at 1000 for 60 seconds; the night's tick at 2000 is dark all
    // the same, so a key pressed while the screen is on is not kept. At 08:00 site 1 reloads with
    // its screen, and again at 09:00 when its own hours begin.
    const std::vector<Story> stories = {
        {"the screen off at night; back with every site, once",
         {"", "06:00-07:00"},
         "22:00-06:00",
         {{0, 1}},
         {{kUtc, Utc(2026, 1, 5, 21, 59), 0, {}, kLight, false},
          {kUtc, Utc(2026, 1, 5, 22, 0), 0, {}, kDark, true},
          {kUtc, Utc(2026, 1, 6, 5, 59), 0, {}, kDark, true},
          {kUtc, Utc(2026, 1, 6, 6, 0), 0, {0, 1}, kLight, false},
          {kUtc, Utc(2026, 1, 6, 6, 1), 0, {}, kLight, false}}},
        {"a key wakes it for a while",
         {""},
         "22:00-06:00",
         {{0}},
         {{kUtc, Utc(2026, 1, 5, 23, 0), 0, {}, kDark, true},
          {kUtc, Utc(2026, 1, 5, 23, 0), 2, {0}, kLight, false},
          {kUtc, Utc(2026, 1, 5, 23, 0), 0, {}, kLight, false},
          {kUtc, Utc(2026, 1, 5, 23, 0), 0, {}, kDark, true}}},
        {"a key in the day wakes nothing",
         {""},
         "22:00-06:00",
         {{0}},
         {{kUtc, Utc(2026, 1, 5, 12, 0), 60, {}, kLight, false}, {kUtc, Utc(2026, 1, 5, 22, 0), 0, {}, kDark, true}}},
        {"a screen with no site in its hours is dark",
         {"08:00-18:00", "09:00-10:00", ""},
         "",
         {{0, 1}, {2}},
         {{kUtc, Utc(2026, 1, 5, 7, 0), 0, {}, {true, false}, false},
          {kUtc, Utc(2026, 1, 5, 8, 0), 0, {0, 1}, {false, false}, false},
          {kUtc, Utc(2026, 1, 5, 9, 0), 0, {1}, {false, false}, false},
          {kUtc, Utc(2026, 1, 5, 18, 0), 0, {}, {true, false}, false}}},
        {"summer time moves the night",
         {""},
         "Sun 02:00-04:00",
         {{0}},
         {{kBerlin, Utc(2026, 3, 29, 0, 59), 0, {}, kLight, false},
          {kBerlin, Utc(2026, 3, 29, 1, 0), 0, {}, kDark, true},
          {kBerlin, Utc(2026, 3, 29, 1, 59), 0, {}, kDark, true},
          {kBerlin, Utc(2026, 3, 29, 2, 0), 0, {0}, kLight, false}}},
        {"a bad ScreenOffHours never darkens",
         {""},
         "22:00-26:00",
         {{0}},
         {{kUtc, Utc(2026, 1, 5, 23, 0), 0, {}, kLight, false}}},
    };
    for (const Story& story : stories) Play(story);
}

TEST(Schedule, ABadEntryIsToldOnceWithItsTitle) {
    Schedule schedule;
    // Two entries are bad: "Fry" in the second site's hours, and "22:00", which has no end. The
    // sites' messages come before the one for the screen.
    const std::vector<std::string> said =
        schedule.SetHours({"Sales", "Night"}, {"Mon-Fri 08:00-18:00", "Mon-Fry 22:00-06:00"}, "22:00");
    // An ASSERT, since the lines below index both messages.
    ASSERT_EQ(said.size(), 2u);
    EXPECT_NE(said[0].find("Night"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("\"Fry\" is not a day"), std::string::npos) << said[0];
    EXPECT_NE(said[1].find("ScreenOffHours"), std::string::npos) << said[1];
    // The same two bad texts again give no message, though another site's entry has changed.
    EXPECT_TRUE(schedule.SetHours({"Sales", "Night"}, {"", "Mon-Fry 22:00-06:00"}, "22:00").empty());
    // "Frx" is a new bad text for the same site, so it is told; the empty night hours are valid
    // and add nothing.
    EXPECT_EQ(schedule.SetHours({"Sales", "Night"}, {"", "Mon-Frx 22:00-06:00"}, "").size(), 1u);
}

// A new /etc/localtime keeps its name: the zone is read again when the file
// the name leads to is another.
TEST(Schedule, ANewZoneFileUnderTheSameNameTakesEffect) {
    testfolder::TempFolder folder;
    const std::filesystem::path link = std::filesystem::path(folder.path) / "localtime";
    std::filesystem::create_symlink("/usr/share/zoneinfo/Europe/Berlin", link);
    // Declared after the folder, so it is destroyed first: TZ no longer points into the folder
    // when that goes.
    TimeZone zone;
    // The leading colon makes the C library take the rest as the name of a zone file.
    zone.Set((":" + link.string()).c_str());
    const std::time_t noon = Utc(2026, 1, 5, 12, 0);
    // minute counts from local midnight: noon UTC is 13:00 in Berlin in winter, 780.
    EXPECT_EQ(sites::LocalWallTime(noon).minute, 13 * 60);
    // create_symlink fails on a path that exists, so the old link goes first. TZ itself stays the
    // same string throughout.
    std::filesystem::remove(link);
    std::filesystem::create_symlink("/usr/share/zoneinfo/America/New_York", link);
    // The same instant is 07:00 in New York, 420; a zone kept by its name would still give 780.
    EXPECT_EQ(sites::LocalWallTime(noon).minute, 7 * 60);
}

}  // namespace
