// The screens of a wall in the settings file: [Sites] and [Screen N] groups
// read into one site list, each site naming its screen, and written back to
// the group it came from; the layers above the user's file decide a screen's
// group as they decide [Sites].
#include "common/LogCapture.h"
#include "common/FolderTest.h"
#include "common/TempFolder.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsStore.h"
#include "settings/SiteListFetcher.h"

#include <gtest/gtest.h>
#include <wx/init.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using settings::Settings;
using settings::SettingsStore;

namespace {

using testfolder::ReadFile;
using testfolder::WriteFile;

// "A,B|C" : screen 1 shows A and B, screen 2 shows C.
std::string Wall(const Settings& values) {
    std::string text;
    // The monitors give the number of screens, so a screen without sites still shows as an empty
    // part between the bars, and a site with a screen number beyond them does not appear.
    for (size_t screen = 0; screen < values.monitors.size(); ++screen) {
        if (screen > 0) text += "|";
        std::string titles;
        for (const settings::Site& site : settings::SitesOfScreen(values, screen))
            titles += (titles.empty() ? "" : ",") + site.title.utf8_string();
        text += titles;
    }
    return text;
}

std::string Monitors(const Settings& values) {
    std::string text;
    // The brackets keep a screen with no monitor visible: two screens, the second on HDMI-1, give
    // "[][HDMI-1]".
    for (const wxString& monitor : values.monitors) text += "[" + monitor.utf8_string() + "]";
    return text;
}

// Gives each test a folder of its own with one settings file in it.
class ScreenGroups : public testfolder::FolderTest {
protected:
    ScreenGroups() : FolderTest("tc-screens") {}

    // Built from folder, a member of the base class, which is complete before this initializer
    // runs.
    std::string path = folder.path + "/TabCarousel.conf";

    // Replaces the whole file with the text and reads it into a new store. The caller owns the
    // store and so decides when it ends.
    std::unique_ptr<SettingsStore> Open(const std::string& text) {
        WriteFile(path, text);
        return std::make_unique<SettingsStore>(wxString::FromUTF8(path), nullptr);
    }
};

}  // namespace

// Screens count from 0 in the code and from 1 in the file, so index 1 is [Screen 2]. The first
// screen is [Sites] and has no numbered name.
TEST(ScreenGroupNames, NameAndNumberGoBothWays) {
    EXPECT_EQ(settings::ScreenGroup(0), "Sites");
    EXPECT_EQ(settings::ScreenGroup(1), "Screen 2");
    EXPECT_EQ(settings::ScreenGroup(11), "Screen 12");
    // -1 means not a screen. A number counts only as ScreenGroup would write it: "Screen 1" is
    // refused because that screen is [Sites], "Screen 02" for its zero, "Screen 100" for its third
    // digit, and "screen 2" for its small letter.
    const std::pair<const char*, int> cases[] = {
        {"Sites", 0},       {"Screen 2", 1}, {"Screen 12", 11}, {"Screen 1", -1}, {"Screen 02", -1},
        {"Screen 100", -1}, {"Screen", -1},  {"Screen 2a", -1}, {"screen 2", -1}, {"Settings", -1},
    };
    for (const auto& [group, screen] : cases) EXPECT_EQ(settings::ScreenOfGroup(group), screen) << group;
}

TEST_F(ScreenGroups, EachGroupIsAScreenWithItsSitesAndMonitor) {
    // A file's text with what Wall and Monitors must make of it, in their notations.
    struct Case {
        const char* file;
        const char* wall;
        const char* monitors;
    };
    // Numbers must follow on without a gap: in the last case [Screen 02] does not count as screen
    // 2, so [Screen 3] has nothing before it and is left out as well, and only A remains.
    const Case cases[] = {
        {"[Sites]\nTitles=A,B\nUrls=http://a.test/,http://b.test/\n", "A,B", "[]"},
        {"[Sites]\nTitles=A\nUrls=http://a.test/\nMonitor=DP-1\n[Screen 2]\nTitles=C\nUrls=http://c.test/\n"
         "Monitor=HDMI-1\n",
         "A|C", "[DP-1][HDMI-1]"},
        // A group named out of order is read in screen order.
        {"[Screen 3]\nTitles=E\nUrls=http://e.test/\n[Sites]\nTitles=A\nUrls=http://a.test/\n"
         "[Screen 2]\nTitles=C,D\nUrls=http://c.test/,http://d.test/\nMonitor=2\n",
         "A|C,D|E", "[][2][]"},
        // A group with nothing but its monitor shows the new site.
        {"[Sites]\nTitles=A\nUrls=http://a.test/\n[Screen 2]\nMonitor=HDMI-2\n", "A|New", "[][HDMI-2]"},
        // Not screens: a number written otherwise, and a group after a gap.
        {"[Sites]\nTitles=A\nUrls=http://a.test/\n[Screen 02]\nTitles=X\n[Screen 3]\nTitles=Y\n", "A", "[]"},
    };
    for (const Case& c : cases) {
        // The store lasts for one round, so it is gone before the next case overwrites the same
        // file.
        const auto store = Open(c.file);
        EXPECT_EQ(Wall(store->Values()), c.wall) << c.file;
        EXPECT_EQ(Monitors(store->Values()), c.monitors) << c.file;
    }
}

TEST_F(ScreenGroups, TheLogSaysWhichGroupIsLeftOutAndWhy) {
    // Taken before the file is opened, so that the text read below holds only what this opening
    // logged.
    const size_t mark = testlog::Mark();
    // Two separate faults: Zoom has two values for one site, so 80 is left over, and group 4 comes
    // straight after group 2.
    const auto store =
        Open("[Sites]\nTitles=A\nUrls=http://a.test/\n[Screen 2]\nTitles=C\nUrls=http://c.test/\nZoom=120,80\n"
             "[Screen 4]\nTitles=Y\n");
    const std::string log = testlog::TextSince(mark);
    EXPECT_NE(log.find("Settings, [Screen 4]: not read, for [Screen 3] is missing"), std::string::npos) << log;
    // The message names the group, for each screen has its own lists and the same key can be wrong
    // in any of them.
    EXPECT_NE(log.find("Settings, [Screen 2] Zoom: 1 entries beyond the 1 sites left out: 80."), std::string::npos)
        << log;
}

TEST_F(ScreenGroups, SitesAreWrittenToTheirScreensGroupAndARemovedScreenGoes) {
    // Each screen has something of its own to lose: the second its monitor, the third its zoom.
    // [Other] belongs to no screen and must outlive all the edits below.
    const std::string three =
        "[Sites]\nTitles=A\nUrls=http://a.test/\nShowSeconds=\nReloadSeconds=\nZoom=\n\n"
        "[Screen 2]\nTitles=C\nUrls=http://c.test/\nShowSeconds=\nReloadSeconds=\nZoom=\nMonitor=HDMI-1\n\n"
        "[Screen 3]\nTitles=E\nUrls=http://e.test/\nShowSeconds=\nReloadSeconds=\nZoom=150\n\n"
        "[Other]\nKept=1\n";
    {
        // Opened and closed with no change, to show that writing alone moves nothing between
        // groups.
        auto store = Open(three);
        store->Close();
    }
    // Written as read: no screen's sites move, nothing new is added.
    const std::string first = ReadFile(path);
    EXPECT_NE(
        first.find("[Screen 2]\nTitles=C\nUrls=http://c.test/\nShowSeconds=\nReloadSeconds=\nZoom=\nMonitor=HDMI-1\n"),
        std::string::npos)
        << first;
    EXPECT_NE(first.find("[Screen 3]\nTitles=E\nUrls=http://e.test/\nShowSeconds=\nReloadSeconds=\nZoom=150\n"),
              std::string::npos)
        << first;
    {
        auto store = Open(first);
        Settings& v = store->Values();
        // Title, address and 30 seconds of showing; the two empty values leave the other settings
        // unset.
        settings::Site added{"D", "http://d.test/", 30, {}, {}};
        // Counted from 0, so D belongs to [Screen 2].
        added.screen = 1;
        // D goes in behind screen 3's site E: a site's group is decided by its screen number, not
        // by its place in the list.
        v.sites.push_back(added);
        // Screen 3 removed: its sites and its monitor.
        v.sites.erase(std::remove_if(v.sites.begin(), v.sites.end(), [](const auto& s) { return s.screen == 2; }),
                      v.sites.end());
        // The list of monitors sets how many screens there are, so it has to shrink along with the
        // sites. pop_back is right only because the screen removed is the last one.
        v.monitors.pop_back();
        store->Close();
    }
    const std::string second = ReadFile(path);
    // C has no seconds of its own and D has 30, which gives ",30": the empty place keeps each
    // value in line with its site.
    EXPECT_NE(second.find("[Screen 2]\nTitles=C,D\nUrls=http://c.test/,http://d.test/\nShowSeconds=,30\n"),
              std::string::npos)
        << second;
    EXPECT_EQ(second.find("[Screen 3]"), std::string::npos) << second;
    EXPECT_NE(second.find("[Other]\nKept=1\n"), std::string::npos) << second;
    EXPECT_EQ(second.find("Monitor=\n"), std::string::npos) << "[Sites] gains no Monitor line: " << second;
    // Read once more, to show that the written file means the same wall and not just that it holds
    // the expected text.
    EXPECT_EQ(Wall(Open(second)->Values()), "A|C,D");
}

TEST_F(ScreenGroups, AScreenAddedGetsItsGroupAndAFileWithoutScreensStaysAsItWas) {
    const std::string one = "[Sites]\nTitles=A\nUrls=http://a.test/\nShowSeconds=\nReloadSeconds=\nZoom=\n";
    {
        auto store = Open(one);
        store->Close();
    }
    // The file as the store writes it, kept as the base for the exact comparison at the end.
    const std::string written = ReadFile(path);
    EXPECT_EQ(written.find("[Screen"), std::string::npos) << written;
    EXPECT_EQ(written.find("Monitor="), std::string::npos) << written;
    {
        auto store = Open(written);
        settings::Site site{"B", "http://b.test/", {}, {}, {}};
        // A new screen needs both: a site that names it and an entry for it in monitors, here at
        // index 1.
        site.screen = 1;
        store->Values().sites.push_back(site);
        store->Values().monitors.push_back("DP-2");
        store->Close();
    }
    // The whole file is compared: the new group is added at the end after a blank line, and not a
    // character before it changes.
    EXPECT_EQ(ReadFile(path), written +
                                  "\n[Screen 2]\nTitles=B\nUrls=http://b.test/\nShowSeconds=\nReloadSeconds=\nZoom=\n"
                                  "Monitor=DP-2\n");
}

TEST_F(ScreenGroups, TheAdministratorAndAFetchedListDecideAScreenAsTheyDecideSites) {
    const std::string admin = folder.path + "/admin.conf";
    // Gives no Zoom on purpose, while the user's group of the same name does.
    WriteFile(admin, "[Screen 2]\nTitles=Lobby\nUrls=http://lobby.test/\nMonitor=HDMI-2\n");
    WriteFile(path,
              "[Sites]\nTitles=A\nUrls=http://a.test/\n[Screen 2]\nTitles=Mine\nUrls=http://mine.test/\nZoom=150\n");
    // The file class is used without the store, since it answers key by key and so shows which
    // layer a value came from.
    settings::SettingsFile file(wxString::FromUTF8(path));
    ASSERT_TRUE(file.Open());
    ASSERT_TRUE(file.OpenAdministrator(wxString::FromUTF8(admin)));
    wxString value;
    ASSERT_TRUE(file.Read("Screen 2", "Urls", &value));
    EXPECT_EQ(value, "http://lobby.test/");
    // The administrator's group replaces the user's as a whole. Mixed key by key, the user's 150
    // would be applied to the Lobby site.
    EXPECT_FALSE(file.Read("Screen 2", "Zoom", &value)) << "the user's zoom belongs to the user's sites";
    // Enforced although the administrator's file has no such key, for the group is what is
    // enforced.
    EXPECT_TRUE(file.Enforced("Screen 2", "Zoom"));
    // The administrator's file has no [Sites], so that group stays with the user.
    EXPECT_FALSE(file.Enforced("Sites", "Urls"));
    EXPECT_EQ(file.EnforcedBy(),
              std::vector<wxString>{"Settings enforced by " + wxString::FromUTF8(admin) + ": Screen 2"});
    // The user's own group is not taken out under the administrator's.
    file.RemoveGroup("Screen 2");
    // The user's file is looked at on disk, so the removal must have been written, if there was
    // one, before the check.
    ASSERT_TRUE(file.Flush());
    EXPECT_NE(ReadFile(path).find("Titles=Mine"), std::string::npos);

    // A fetched list keeps its screen groups and only the keys a list may set.
    std::string given, error;
    // The list mixes a key that is kept, Monitor, with one that is dropped, Certificate, and with
    // a group name that is not a screen's.
    ASSERT_TRUE(settings::ReadSiteList("[Sites]\nUrls=http://a.test/\n[Screen 2]\nUrls=http://b.test/\nMonitor=DP-1\n"
                                       "Certificate=/etc/x.pem\n[Screen 02]\nUrls=http://c.test/\n",
                                       &given, &error))
        << error;
    // The three lines must follow each other directly, so the screen's group is kept with its
    // monitor and without anything between.
    EXPECT_NE(given.find("[Screen 2]\nUrls=http://b.test/\nMonitor=DP-1\n"), std::string::npos) << given;
    EXPECT_EQ(given.find("Certificate"), std::string::npos) << given;
    // The misspelt group goes altogether; its address is not moved to another screen.
    EXPECT_EQ(given.find("Screen 02"), std::string::npos) << given;
}
