// The settings files' watcher in a temporary folder, on a GLib main loop:
// each way a file changes on disk, the program's own write, a file caught
// half-written, one that stays broken.
#include "common/MainLoop.h"
#include "common/FolderTest.h"
#include "common/TempFolder.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsWatcher.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/init.h>

#include <gio/gio.h>
#include <glib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

using settings::SettingsWatcher;

namespace {

// Runs the main loop for `ms` milliseconds, or until `done`.
void RunLoop(int ms, const std::function<bool()>& done = nullptr) {
    testloop::WaitFor([&] { return done && done(); }, ms / 1000.0);
}

// Writes into the file itself, as an editor that saves in place does.
void WriteInPlace(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
    ::close(fd);
}

// A new file renamed over the old one, as configuration tools do.
void RenameOver(const std::string& path, const std::string& text) {
    const std::string temp = path + ".new";
    WriteInPlace(temp, text);
    ASSERT_EQ(::rename(temp.c_str(), path.c_str()), 0);
}

class Watcher : public testfolder::FolderTest {
protected:
    Watcher() : FolderTest("tc-watch") {}

    std::string user = folder.path + "/home/TabCarousel.conf";
    std::string admin = folder.path + "/etc/TabCarousel.conf";
    std::vector<std::vector<std::string>> changes;
    std::vector<std::string> broken;
    std::unique_ptr<SettingsWatcher> watcher;

    void SetUp() override {
        g_mkdir_with_parents((folder.path + "/home").c_str(), 0700);
        g_mkdir_with_parents((folder.path + "/etc").c_str(), 0755);
        WriteInPlace(user, "[Settings]\nTimerCycleInterval=10\n");
    }
    void StartWatching() {
        watcher = std::make_unique<SettingsWatcher>(
            std::vector<std::string>{user, admin},
            [this](const std::vector<std::string>& files) { changes.push_back(files); },
            [this](const std::string& why) { broken.push_back(why); });
        RunLoop(100);  // the monitors settle
    }
    // Waits the 2 s the program promises for a change to be noticed.
    bool NoticedWithinTwoSeconds(size_t count) {
        RunLoop(2000, [&] { return changes.size() >= count; });
        return changes.size() >= count;
    }
};

}  // namespace

TEST_F(Watcher, EachWayAFileChangesOnDiskIsNoticedOnce) {
    struct Case {
        const char* how;
        std::function<void()> change;
        std::string file;
    };
    int round = 0;
    const auto text = [&] { return "[Settings]\nTimerCycleInterval=" + std::to_string(20 + round) + "\n"; };
    const Case cases[] = {
        {"written in place", [&] { WriteInPlace(user, text()); }, user},
        {"a new file renamed over it", [&] { RenameOver(user, text()); }, user},
        {"the administrator's file made", [&] { RenameOver(admin, text()); }, admin},
        {"the administrator's file written in place", [&] { WriteInPlace(admin, text()); }, admin},
        {"the administrator's file removed", [&] { ASSERT_EQ(::unlink(admin.c_str()), 0); }, admin},
    };
    StartWatching();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        ++round;
        changes.clear();
        c.change();
        ASSERT_TRUE(NoticedWithinTwoSeconds(1));
        RunLoop(600);  // and nothing more comes of it
        EXPECT_EQ(changes, std::vector<std::vector<std::string>>{{c.file}});
    }
    EXPECT_TRUE(broken.empty());
}

TEST_F(Watcher, ALinkRepointedAndTheFileBehindItAreNoticed) {
    const std::string store = folder.path + "/store";
    g_mkdir_with_parents(store.c_str(), 0700);
    WriteInPlace(store + "/a.conf", "[Settings]\nViewMode=1\n");
    WriteInPlace(store + "/b.conf", "[Settings]\nViewMode=2\n");
    ASSERT_EQ(::unlink(user.c_str()), 0);
    ASSERT_EQ(::symlink((store + "/a.conf").c_str(), user.c_str()), 0);
    StartWatching();

    // Repointed as `ln -sfn` does it: a new link renamed over the old one.
    const std::string temp = user + ".link";
    ASSERT_EQ(::symlink((store + "/b.conf").c_str(), temp.c_str()), 0);
    ASSERT_EQ(::rename(temp.c_str(), user.c_str()), 0);
    ASSERT_TRUE(NoticedWithinTwoSeconds(1));

    // The file behind the link, in another folder, edited in place.
    WriteInPlace(store + "/b.conf", "[Settings]\nViewMode=3\n");
    ASSERT_TRUE(NoticedWithinTwoSeconds(2));
    // The file the link left is no longer the settings.
    WriteInPlace(store + "/a.conf", "[Settings]\nViewMode=5\n");
    RunLoop(1000);
    EXPECT_EQ(changes.size(), 2u);
}

TEST_F(Watcher, TheProgramsOwnWritesAreNoNews) {
    settings::SettingsFile file(wxString::FromUTF8(user));
    ASSERT_TRUE(file.Open());
    StartWatching();
    file.OnWritten([&](const std::string&, const std::string& bytes) { watcher->Written(user, bytes); });
    for (int i = 0; i < 3; ++i) {
        file.Write("Settings", "TimerCycleInterval", wxString::Format("%d", 30 + i));
        ASSERT_TRUE(file.Flush());
    }
    RunLoop(1500);
    EXPECT_TRUE(changes.empty());
    // Someone else's write after them still is.
    RenameOver(user, "[Settings]\nTimerCycleInterval=99\n");
    EXPECT_TRUE(NoticedWithinTwoSeconds(1));
}

TEST_F(Watcher, ABurstOfWritesIsOneChange) {
    StartWatching();
    for (int i = 0; i < 20; ++i) WriteInPlace(user, "[Settings]\nTimerCycleInterval=" + std::to_string(i) + "\n");
    ASSERT_TRUE(NoticedWithinTwoSeconds(1));
    RunLoop(800);
    EXPECT_EQ(changes.size(), 1u);
}

TEST_F(Watcher, AFileCaughtHalfWrittenIsReadAgainAMomentLater) {
    StartWatching();
    WriteInPlace(user, "[Settings]\nTimerCycleInterval=10\nViewMo");
    RunLoop(450);
    EXPECT_TRUE(changes.empty());
    WriteInPlace(user, "[Settings]\nTimerCycleInterval=10\nViewMode=4\n");
    ASSERT_TRUE(NoticedWithinTwoSeconds(1));
    RunLoop(600);
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_TRUE(broken.empty());
}

TEST_F(Watcher, AFileThatStaysBrokenIsReportedOnceAndChangesNothing) {
    StartWatching();
    RenameOver(user, "[Settings]\nTimerCycleInterval=10\nthis line is no setting\n");
    RunLoop(3000, [&] { return !broken.empty(); });
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_EQ(broken[0].rfind("The settings file " + user + " cannot be read: ", 0), 0u) << broken[0];
    EXPECT_NE(broken[0].find("The settings in use stay."), std::string::npos);
    // An event that changes nothing of it: not said again.
    WriteInPlace(folder.path + "/home/other", "x");
    RunLoop(2500);
    EXPECT_EQ(broken.size(), 1u);
    EXPECT_TRUE(changes.empty());
    // Mended, it is a change.
    RenameOver(user, "[Settings]\nTimerCycleInterval=10\n# mended\n");
    EXPECT_TRUE(NoticedWithinTwoSeconds(1));
}
