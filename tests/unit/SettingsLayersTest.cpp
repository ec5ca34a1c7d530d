// Enforced settings above the user's file: the administrator's file and a
// fetched site list, their precedence, and writes that keep a person's edits.
#include "common/LogCapture.h"
#include "common/FolderTest.h"
#include "common/TempFolder.h"
#include "desktop/Application.h"
#include "settings/SettingsStore.h"
#include "settings/SettingsFile.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/init.h>

#include <glib.h>
#include <glib/gstdio.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using settings::SettingsFile;
using settings::SettingsStore;

namespace {

// A temporary folder of this test's own, gone at the end of its scope.
struct Folder : testfolder::TempFolder {
    // For a test that runs without the Layers fixture and so has no folder member handed to it.
    Folder() : TempFolder("tc-layers") {}
};

using testfolder::ReadFile;
using testfolder::WriteFile;

// The value a key file holds for a key, as stored; "-" when it holds none.
std::string Stored(const std::string& path, const std::string& group, const std::string& key) {
    // The file is parsed with GLib directly, not through SettingsFile, so a check of what is on
    // disk doesn't lean on the code being tested. A file that can't be loaded, an absent group and
    // an absent key all give "-".
    GKeyFile* keys = g_key_file_new();
    std::string value = "-";
    if (g_key_file_load_from_file(keys, path.c_str(), G_KEY_FILE_NONE, nullptr)) {
        gchar* raw = g_key_file_get_value(keys, group.c_str(), key.c_str(), nullptr);
        if (raw) value = raw;
        g_free(raw);
    }
    g_key_file_free(keys);
    return value;
}

// Two settings files under one temporary folder, one as the user's and one as the administrator's.
// Neither exists at the start of a test: SetUp makes only their folders, and each test writes the
// files it needs.
class Layers : public testfolder::FolderTest {
protected:
    Layers() : FolderTest("tc-layers") {}

    // Built from the folder member of the base class, which is constructed before these
    // initialisers run.
    std::string user = folder.path + "/home/Quillon/TabCarousel.conf";
    std::string admin = folder.path + "/etc/Quillon/TabCarousel.conf";

    void SetUp() override {
        g_mkdir_with_parents((folder.path + "/home/Quillon").c_str(), 0700);
        g_mkdir_with_parents((folder.path + "/etc/Quillon").c_str(), 0755);
    }
    // Reads the user's file and the administrator's above it: false when either cannot be read.
    bool OpenWithAdministrator(SettingsFile& file) {
        // The user's file comes first; when it can't be read, the administrator's is not tried.
        return file.Open() && file.OpenAdministrator(wxString::FromUTF8(admin));
    }
    std::unique_ptr<SettingsStore> OpenRegistry() {
        // The store is given the user's path alone; a test that wants the administrator's layer in
        // it must make that file findable through the environment. The empty callback drops the
        // store's messages.
        return std::make_unique<SettingsStore>(wxString::FromUTF8(user), [](const wxString&) {});
    }
};

// Every key the program stores, as a first start writes them.
std::vector<std::pair<std::string, std::string>> EveryStoredKey(const std::string& path) {
    // A failed load is not reported: it gives an empty list, so a caller must check the size
    // before it loops over the result. The names are copied into strings before GLib's arrays are
    // freed.
    std::vector<std::pair<std::string, std::string>> keys;
    GKeyFile* file = g_key_file_new();
    g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr);
    gchar** groups = g_key_file_get_groups(file, nullptr);
    for (gchar** group = groups; *group; ++group) {
        gchar** names = g_key_file_get_keys(file, *group, nullptr, nullptr);
        for (gchar** name = names; *name; ++name) keys.emplace_back(*group, *name);
        g_strfreev(names);
    }
    g_strfreev(groups);
    g_key_file_free(file);
    return keys;
}

}  // namespace

TEST_F(Layers, TheHighestSourceThatSetsAKeyWinsForEveryKeyTheProgramStores) {
    {
        // Opening and closing the store with no file there leaves a file of defaults, and the keys
        // to test are taken from it. A key added to the store later is covered without a change
        // here.
        auto reg = OpenRegistry();
        reg->Close();
    }
    const auto keys = EveryStoredKey(user);
    // Without a lower bound, an empty or short key list would let the loops below pass while
    // testing little or nothing.
    ASSERT_GE(keys.size(), 18u);
    // Which of site list, administrator's file and user's file set the key,
    // and whose value is read; "default" when none does.
    struct Case {
        bool list, adminFile, userFile;
        const char* wins;
    };
    // All eight combinations of the three sources. With the list and the user's file set and no
    // administrator's value, for example, "list" must win; the user's value counts only when both
    // others are silent.
    const Case cases[] = {
        {false, false, false, "default"}, {false, false, true, "user"}, {false, true, false, "admin"},
        {false, true, true, "admin"},     {true, false, false, "list"}, {true, false, true, "list"},
        {true, true, false, "list"},      {true, true, true, "list"},
    };
    for (const auto& [group, key] : keys) {
        for (const Case& c : cases) {
            // Each source that sets the key holds just this one entry, with its own name as the
            // value, so the text read tells where it came from. A file that doesn't set it gets an
            // unrelated group instead, so it still exists and can be parsed.
            const std::string line = "[" + group + "]\n" + key + "=";
            WriteFile(user, c.userFile ? line + "user\n" : "[Other]\nA=1\n");
            WriteFile(admin, c.adminFile ? line + "admin\n" : "[Other]\nB=1\n");
            // A new object for each case, so no layer of the case before can show through.
            SettingsFile file(wxString::FromUTF8(user));
            ASSERT_TRUE(OpenWithAdministrator(file));
            if (c.list) file.SetSiteList("https://example.test/list.conf", line + "list\n");
            // Read must leave the variable alone when no source holds the key, so the text put
            // here first comes back as "default" in the first case.
            wxString value = "default";
            file.Read(wxString::FromUTF8(group), wxString::FromUTF8(key), &value);
            EXPECT_EQ(value, c.wins) << group << "/" << key << " list " << c.list << " admin " << c.adminFile
                                     << " user " << c.userFile;
            // Being enforced depends on the two upper layers alone: a key that only the user's
            // file sets is readable but not enforced.
            EXPECT_EQ(file.Enforced(wxString::FromUTF8(group), wxString::FromUTF8(key)), c.list || c.adminFile)
                << group << "/" << key;
        }
    }
}

TEST_F(Layers, AnEnforcedSiteListDecidesEveryKeyOfSites) {
    WriteFile(user, "[Sites]\nTitles=Mine,Also mine\nUrls=http://a.test/,http://b.test/\nZoom=150,80\n"
                    "[Settings]\nTimerCycleInterval=30\n");
    // No Zoom here, although the user's file has one. Zoom values belong to sites by position, so
    // 150 and 80 would otherwise land on sites they were not meant for.
    WriteFile(admin, "[Sites]\nTitles=Lobby\nUrls=http://lobby.test/\n");
    SettingsFile file(wxString::FromUTF8(user));
    ASSERT_TRUE(OpenWithAdministrator(file));
    wxString value;
    EXPECT_TRUE(file.Read("Sites", "Urls", &value));
    EXPECT_EQ(value, "http://lobby.test/");
    // The user's zoom belongs to the user's sites: not read for the lobby's.
    EXPECT_FALSE(file.Read("Sites", "Zoom", &value));
    EXPECT_TRUE(file.Enforced("Sites", "Zoom"));
    EXPECT_FALSE(file.Enforced("Settings", "TimerCycleInterval"));
    // The value still holds text from the earlier read, so a failed read has to stop the test
    // before the comparison.
    ASSERT_TRUE(file.Read("Settings", "TimerCycleInterval", &value));
    EXPECT_EQ(value, "30");

    // An administrator who sets only a per-site list leaves the sites to the user.
    WriteFile(admin, "[Sites]\nReloadSeconds=60\n");
    // Opening the administrator's file again on the same object replaces the earlier layer. Urls
    // from the first version is no longer enforced, which also frees the user's Zoom.
    ASSERT_TRUE(file.OpenAdministrator(wxString::FromUTF8(admin)));
    EXPECT_FALSE(file.Enforced("Sites", "Urls"));
    EXPECT_TRUE(file.Enforced("Sites", "ReloadSeconds"));
    ASSERT_TRUE(file.Read("Sites", "Zoom", &value));
    EXPECT_EQ(value, "150,80");
}

TEST_F(Layers, TheLogNamesWhichFileEnforcesWhichKeys) {
    WriteFile(admin, "[Settings]\nTimerCycleInterval=5\nLocked=1\n[Sites]\nTitles=Lobby\nUrls=http://lobby.test/\n"
                     "Zoom=120\n[Forms]\nfrmMainTop=0\n");
    SettingsFile file(wxString::FromUTF8(user));
    // Opened in two steps, unlike in the helper, to see that the user's layer alone enforces
    // nothing.
    ASSERT_TRUE(file.Open());
    EXPECT_TRUE(file.EnforcedBy().empty());
    ASSERT_TRUE(file.OpenAdministrator(wxString::FromUTF8(admin)));
    file.SetSiteList("https://intranet.test/lobby.conf", "[Settings]\nTimerRefreshInterval=60\n");
    // One line for each enforcing source, the highest first. Because the administrator sets the
    // sites, Titles, Urls and Zoom shrink to the one word Sites, placed ahead of the rest. Keys of
    // Settings stand bare in file order, and a key of another group carries its heading, as in
    // "[Forms] frmMainTop".
    const std::vector<wxString> expected = {
        "Settings enforced by https://intranet.test/lobby.conf: TimerRefreshInterval",
        "Settings enforced by " + wxString::FromUTF8(admin) + ": Sites, TimerCycleInterval, Locked, [Forms] frmMainTop",
    };
    EXPECT_EQ(file.EnforcedBy(), expected);
    file.ClearSiteList();
    // Clearing the list takes away its own line and leaves the administrator's as it was.
    EXPECT_EQ(file.EnforcedBy(), std::vector<wxString>{expected[1]});
}

TEST_F(Layers, AFetchedListIsLetGoOnceNoFileNamesSitesUrl) {
    struct Case {
        const char* what;
        const char* admin;  // the administrator's file afterwards; null: deleted
        std::string sites;  // the titles in force afterwards
        // Whether the reload has to drop the fetched list and say so in the log.
        bool released;
    };
    const Case cases[] = {
        {"the administrator's file without SitesUrl", "[Sites]\nTitles=Lobby\nUrls=http://lobby.test/\n", "Lobby",
         true},
        {"the administrator's file deleted", nullptr, "Mine", true},
        {"SitesUrl still named", "[Settings]\nSitesUrl=https://intranet.test/l.conf\nTimerCycleInterval=9\n", "Fetched",
         false},
    };
    // The store looks up the administrator's file by these folders and the title, so both must be
    // set before it is opened. The space in the title is left out of the file name.
    setenv("XDG_CONFIG_DIRS", (folder.path + "/etc").c_str(), 1);
    desktop::SetApplicationTitle("Tab Carousel");  // the administrator's file is named after it
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(user, "[Sites]\nTitles=Mine\nUrls=http://mine.test/\n");
        WriteFile(
            admin,
            "[Settings]\nSitesUrl=https://intranet.test/l.conf\n[Sites]\nTitles=Lobby\nUrls=http://lobby.test/\n");
        auto store = OpenRegistry();
        // Stands in for a finished fetch. At this point the administrator's file has sites of its
        // own as well, and "Fetched" must beat "Lobby".
        store->SetSiteList("https://intranet.test/l.conf", "[Sites]\nTitles=Fetched\nUrls=http://fetched.test/\n");
        ASSERT_EQ(store->Values().sites.at(0).title, "Fetched");
        if (c.admin) WriteFile(admin, c.admin);
        else ASSERT_EQ(unlink(admin.c_str()), 0);
        // Taken after the files are changed and just before the reload, so that lines logged while
        // opening the store don't count.
        const size_t mark = testlog::Mark();
        ASSERT_TRUE(store->Reload());
        ASSERT_EQ(store->Values().sites.size(), 1u);
        EXPECT_EQ(store->Values().sites[0].title, c.sites);
        const std::string log = testlog::TextSince(mark);
        const std::string release = "The site list from https://intranet.test/l.conf no longer applies: no settings "
                                    "file names SitesUrl now. The sites and settings of the files apply again.\n";
        // Comparing two truth values checks both directions: the message must be there when the
        // list is released and must be absent when SitesUrl is still named. The next check is the
        // reverse, since a list still in force is named again among the enforcing sources.
        EXPECT_EQ(log.find(release) != std::string::npos, c.released) << log;
        EXPECT_EQ(log.find("Settings enforced by https://intranet.test/l.conf") == std::string::npos, c.released)
            << log;
        // Read again, the list stays gone: only a new fetch brings one.
        ASSERT_TRUE(store->Reload());
        EXPECT_EQ(store->Values().sites[0].title, c.sites);
    }
    // The title and the environment belong to the whole process, so they are put back for the
    // tests that follow.
    desktop::SetApplicationTitle("");
    unsetenv("XDG_CONFIG_DIRS");
}

TEST_F(Layers, EnforcedKeysNeverReachTheUsersFile) {
    WriteFile(user, "[Settings]\nTimerCycleInterval=30\nViewMode=4\n");
    WriteFile(admin,
              "[Settings]\nTimerCycleInterval=5\nPauseSeconds=0\n[Sites]\nTitles=Lobby\nUrls=http://lobby.test/\n");
    {
        // The whole store, writing every value as at the program's end.
        SettingsFile file(wxString::FromUTF8(user));
        ASSERT_TRUE(OpenWithAdministrator(file));
        file.SetSiteList("https://intranet.test/l.conf", "[Settings]\nTimerRefreshInterval=60\n");
        // The keys cover the different positions: TimerCycleInterval is in both files,
        // PauseSeconds only in the administrator's, TimerRefreshInterval only in the list, and
        // ViewMode is free. Only the last may take the 99.
        for (const char* key : {"TimerCycleInterval", "PauseSeconds", "TimerRefreshInterval", "ViewMode"})
            file.Write("Settings", key, "99");
        for (const char* key : {"Titles", "Urls", "Zoom"}) file.Write("Sites", key, "changed");
        ASSERT_TRUE(file.Flush());
    }
    // The user's own 30 stays, neither overwritten by 99 nor replaced by the enforced 5. Keys the
    // user never had must not appear at all, and that includes Zoom, which is enforced only
    // through the site list.
    EXPECT_EQ(Stored(user, "Settings", "TimerCycleInterval"), "30");
    EXPECT_EQ(Stored(user, "Settings", "PauseSeconds"), "-");
    EXPECT_EQ(Stored(user, "Settings", "TimerRefreshInterval"), "-");
    EXPECT_EQ(Stored(user, "Settings", "ViewMode"), "99");
    EXPECT_EQ(Stored(user, "Sites", "Titles"), "-");
    EXPECT_EQ(Stored(user, "Sites", "Zoom"), "-");
    EXPECT_EQ(ReadFile(admin), "[Settings]\nTimerCycleInterval=5\nPauseSeconds=0\n[Sites]\nTitles=Lobby\n"
                               "Urls=http://lobby.test/\n");
}

TEST_F(Layers, ABrokenAdministratorFileAppliesWhatCanBeReadSaysWhatWasLeftOutAndIsNeverWritten) {
    // PauseSeconds is readable in itself, but it follows the damaged heading "[Bad", so its group
    // is unknown and it is left out too. It must not fall back to the Settings group above.
    // Reading picks up again at the next good heading.
    const std::string broken = "[Settings]\nTimerCycleInterval=7\nthis is no setting\n[Bad\nPauseSeconds=1\n"
                               "[Sites]\nTitles=Lobby\nUrls=http://lobby.test/\n";
    WriteFile(admin, broken);
    // The owner may write the file, so its unchanged bytes at the end are not owed to its mode.
    chmod(admin.c_str(), 0644);
    const size_t mark = testlog::Mark();
    SettingsFile file(wxString::FromUTF8(user));
    ASSERT_TRUE(OpenWithAdministrator(file));
    wxString value;
    ASSERT_TRUE(file.Read("Settings", "TimerCycleInterval", &value));
    EXPECT_EQ(value, "7");
    ASSERT_TRUE(file.Read("Sites", "Urls", &value));
    EXPECT_EQ(value, "http://lobby.test/");
    // Under a heading that cannot be read, as in the user's file.
    EXPECT_FALSE(file.Enforced("Settings", "PauseSeconds"));
    const std::string log = testlog::TextSince(mark);
    EXPECT_NE(log.find("The administrator's settings file " + admin +
                       " held lines that could not be read; left out: "
                       "line 3 (\"this is no setting\"), line 4 (\"[Bad\"), line 5 (\"PauseSeconds=1\")."),
              std::string::npos)
        << log;
    // Gives the flush something to write, so the test sees a real write that goes to the user's
    // file alone.
    file.Write("Settings", "ViewMode", "3");
    ASSERT_TRUE(file.Flush());
    EXPECT_EQ(ReadFile(admin), broken);
    // A damaged user's file gets a copy with this ending; the administrator's folder must stay
    // without one.
    EXPECT_FALSE(g_file_test((admin + ".bad").c_str(), G_FILE_TEST_EXISTS));
    EXPECT_EQ(Stored(user, "Settings", "ViewMode"), "3");
}

TEST_F(Layers, AnAdministratorFileThatCannotBeReadEnforcesNothingAndIsLogged) {
    g_mkdir_with_parents(admin.c_str(), 0755);  // a folder where the file should be
    const size_t mark = testlog::Mark();
    SettingsFile file(wxString::FromUTF8(user));
    ASSERT_TRUE(file.Open());
    // False means the file is there but can't be read; the absent file further down gives true.
    // Both leave no layer behind.
    EXPECT_FALSE(file.OpenAdministrator(wxString::FromUTF8(admin)));
    EXPECT_FALSE(file.Enforced("Sites", "Urls"));
    EXPECT_TRUE(file.EnforcedBy().empty());
    EXPECT_NE(testlog::TextSince(mark).find("Error reading the administrator's settings file " + admin),
              std::string::npos);
    // A missing one is no error: most machines have none.
    EXPECT_TRUE(file.OpenAdministrator(wxString::FromUTF8(folder.path + "/none/TabCarousel.conf")));
    EXPECT_TRUE(file.EnforcedBy().empty());
}

TEST_F(Layers, AnEditMadeOnDiskWhileTheProgramRunsSurvivesItsWrites) {
    WriteFile(user, "[Settings]\nTimerCycleInterval=10\nViewMode=2\n# the lobby's screen\n");
    auto reg = OpenRegistry();
    // Someone edits the file while the program runs...
    WriteFile(user, "[Settings]\nTimerCycleInterval=45\nViewMode=2\n# the lobby's screen\n[Notes]\nWho=ops\n");
    // ...and a person changes another setting on screen; the program writes
    // every value, as at its end.
    reg->Values().viewMode = settings::TabView::TabsLeft;
    // Values are compared with what the store last read. The interval is 10 in memory and was 10
    // when read, so the 45 now on disk stands. The view mode went from 2 to 4 in memory, so it is
    // written.
    reg->Save();
    EXPECT_EQ(Stored(user, "Settings", "TimerCycleInterval"), "45");
    EXPECT_EQ(Stored(user, "Settings", "ViewMode"), "4");
    EXPECT_EQ(Stored(user, "Notes", "Who"), "ops");
    EXPECT_NE(ReadFile(user).find("# the lobby's screen"), std::string::npos);

    // Another edit between two writes of the program survives too...
    WriteFile(user, ReadFile(user) + "[More]\nA=1\n");
    // The first save must not make the store treat the file as its own from then on: the closing
    // write has to take in what is on disk once more, or [More] would be lost.
    reg->Close();
    EXPECT_EQ(Stored(user, "Settings", "TimerCycleInterval"), "45");
    EXPECT_EQ(Stored(user, "More", "A"), "1");
    EXPECT_EQ(Stored(user, "Settings", "ViewMode"), "4");
}

TEST_F(Layers, WhenTheProgramChangedTheSameKeyItsValueIsWritten) {
    WriteFile(user, "[Settings]\nTimerCycleInterval=10\n");
    auto reg = OpenRegistry();
    WriteFile(user, "[Settings]\nTimerCycleInterval=45\n");
    // Read as 10, edited to 45 on disk, set to 20 in memory. Both sides changed the same key, and
    // the program's 20 wins.
    reg->Values().cycleInterval = 20;
    reg->Close();
    EXPECT_EQ(Stored(user, "Settings", "TimerCycleInterval"), "20");
}

TEST_F(Layers, ReadingAgainTakesTheFileAsItIsNowOrKeepsTheValuesWhenItCannotBeRead) {
    WriteFile(user, "[Settings]\nTimerCycleInterval=10\n");
    SettingsFile file(wxString::FromUTF8(user));
    ASSERT_TRUE(file.Open());
    WriteFile(user, "[Settings]\nTimerCycleInterval=45\n");
    ASSERT_TRUE(file.Reload());
    wxString value;
    ASSERT_TRUE(file.Read("Settings", "TimerCycleInterval", &value));
    EXPECT_EQ(value, "45");
    // What was read again is no change of the program's: a write keeps it.
    file.Write("Settings", "TimerCycleInterval", "45");
    // A real change next to the unchanged 45, so the flush has to write the file and the interval
    // is tested against an actual write.
    file.Write("Settings", "ViewMode", "1");
    ASSERT_TRUE(file.Flush());
    EXPECT_EQ(Stored(user, "Settings", "TimerCycleInterval"), "45");

    ASSERT_EQ(unlink(user.c_str()), 0);
    // A folder in the file's place makes reading fail even for root, which a mode of 0000 would
    // not. The values of the last good read must stay in use.
    g_mkdir_with_parents(user.c_str(), 0700);  // unreadable as a file now
    EXPECT_FALSE(file.Reload());
    ASSERT_TRUE(file.Read("Settings", "TimerCycleInterval", &value));
    EXPECT_EQ(value, "45");
}

TEST_F(Layers, EachWriteTellsItsBytes) {
    SettingsFile file(wxString::FromUTF8(user));
    ASSERT_TRUE(file.Open());
    std::vector<std::pair<std::string, std::string>> told;
    file.OnWritten([&](const std::string& target, const std::string& bytes) { told.emplace_back(target, bytes); });
    file.Write("Settings", "ViewMode", "1");
    ASSERT_TRUE(file.Flush());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, user);
    // The listener gets the complete contents of the file, not just the changed line, so the bytes
    // told can be compared with those on disk.
    EXPECT_EQ(told[0].second, ReadFile(user));
    // Nothing changed: nothing written, nothing told.
    file.Write("Settings", "ViewMode", "1");
    // A flush with nothing to do still counts as a success.
    ASSERT_TRUE(file.Flush());
    EXPECT_EQ(told.size(), 1u);
}

TEST(AdministratorPath, IsTheFirstFileFoundInXdgConfigDirs) {
    Folder folder;
    const std::string first = folder.path + "/first", second = folder.path + "/second";
    g_mkdir_with_parents((second + "/Quillon").c_str(), 0755);
    // Only the second folder has the file at first, so the search must pass over the first one
    // without stopping.
    WriteFile(second + "/Quillon/TabCarousel.conf", "[Settings]\n");
    // GLib reads the variable once, at its first use, which is this one.
    setenv("XDG_CONFIG_DIRS", (first + ":relative/ignored:" + second).c_str(), 1);
    // The list names every candidate whether or not it exists, in the order of the variable, and
    // leaves out the relative entry.
    EXPECT_EQ(SettingsFile::AdministratorPaths("TabCarousel"),
              (std::vector<wxString>{wxString::FromUTF8(first) + "/Quillon/TabCarousel.conf",
                                     wxString::FromUTF8(second) + "/Quillon/TabCarousel.conf"}));
    EXPECT_EQ(SettingsFile::AdministratorPath("TabCarousel"), wxString::FromUTF8(second) + "/Quillon/TabCarousel.conf");
    g_mkdir_with_parents((first + "/Quillon").c_str(), 0755);
    WriteFile(first + "/Quillon/TabCarousel.conf", "[Settings]\n");
    // The same call gives another answer once the first folder has a file: the disk is looked at
    // on each call, although the list of folders is fixed.
    EXPECT_EQ(SettingsFile::AdministratorPath("TabCarousel"), wxString::FromUTF8(first) + "/Quillon/TabCarousel.conf");
}
