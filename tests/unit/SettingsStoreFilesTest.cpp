// The settings store against real files in a temporary folder: writes that
// fail, locked files, links, two copies at once, and the file earlier
// versions wrote, byte for byte.
#include "unit/SettingsStoreFixture.h"

using namespace storetest;

// Ways a write fails, for root as for anyone: each breaks things after the
// file was read and mends them when its guard goes.
struct Breakage {
    const char* what;
    // Returns a guard that undoes the damage when it is destroyed, or an empty pointer when there
    // is nothing to undo. The caller must hold it for as long as the write has to fail.
    std::function<std::shared_ptr<void>(const std::string& base, const std::string& folder, const std::string& file)>
        apply;
    // The errno value whose system text must end the message.
    int error;
    const char* oldFileAfter;  // where the old file is then, under the base folder
};

TEST(StoreFailure, AFailedWriteKeepsTheOldFileLeavesNoTemporaryFileAndRaisesTheError) {
    wxInitializer init;
    // The cases fail at different points. A size limit of 16 bytes is less than the settings need
    // and gives EFBIG, while the other two fail on the folder itself.
    const Breakage cases[] = {
        {"a full disk",
         [](const std::string&, const std::string&, const std::string&) { return std::make_shared<FileSizeLimit>(16); },
         EFBIG, "Quillon/TabCarousel.conf"},
        {"the folder replaced by a file",
         [](const std::string& base, const std::string& folder, const std::string&) {
             // The settings file moves along with its folder, and a plain file takes the folder's
             // name. A path through it then fails with ENOTDIR. Nothing is mended, since the whole
             // base folder is dropped after the case.
             rename(folder.c_str(), (base + "/Moved").c_str());
             WriteFile(folder, "not a folder");
             return std::shared_ptr<void>();
         },
         ENOTDIR, "Moved/TabCarousel.conf"},
        {"a read-only folder",
         // Root may write anywhere: here it acts as another user who owns
         // the files but not the right to write the folder.
         [](const std::string& base, const std::string& folder, const std::string& file) {
             const bool root = geteuid() == 0;
             if (root) {
                 // The other user needs to own the folders and the file before the switch, or it
                 // could neither reach them nor change the folder's mode.
                 for (const std::string& path : {base, folder, file}) EXPECT_EQ(chown(path.c_str(), 65534, 65534), 0);
                 // The group goes first: once the user is no longer root, the process may not
                 // change its group to this one.
                 EXPECT_EQ(setegid(65534), 0);
                 EXPECT_EQ(seteuid(65534), 0);
             }
             // The folder can still be listed and entered, but no entry can be made in it, so
             // creating the temporary file fails with EACCES.
             chmod(folder.c_str(), 0500);
             // A shared_ptr made with a deleter runs it even for a null pointer, so this one
             // serves as a plain scope guard with nothing to own.
             return std::shared_ptr<void>(nullptr, [root, folder](void*) {
                 chmod(folder.c_str(), 0700);
                 if (root) {
                     // The reverse order of the switch: root has to be regained first, because
                     // only then may the group be set back.
                     EXPECT_EQ(seteuid(0), 0);
                     EXPECT_EQ(setegid(0), 0);
                 }
             });
         },
         EACCES, "Quillon/TabCarousel.conf"},
    };
    for (const auto& c : cases) {
        Folder base;
        const std::string folder = base.path + "/Quillon";
        const std::string file = folder + "/TabCarousel.conf";
        mkdir(folder.c_str(), 0700);
        WriteFile(file, "[Settings]\nViewMode=4\n");
        Reports reports;
        // The store reads the file while everything still works; the breakage comes later and hits
        // the write alone.
        auto reg = std::make_unique<SettingsStore>(wxString::FromUTF8(file), reports.Reporter());
        // Moves the view mode from 4 to 1, so that closing has something to save.
        reg->Values().viewMode = settings::TabView::FlatButtons;
        const size_t mark = testlog::Mark();
        wxString message;
        {
            // The guard lives only to the end of this block. The checks below then run with the
            // folder usable again and, for root, under the original user.
            auto guard = c.apply(base.path, folder, file);
            try {
                reg->Close();
            } catch (const desktop::UserError& e) {
                message = e.Message();
            }
        }
        // Raised and logged in the same words, with the path and the system's reason. The log must
        // hold it once and nothing else.
        const std::string expected = "Settings could not be saved to " + file + ": " + g_strerror(c.error) + ".";
        EXPECT_EQ(message.utf8_string(), expected) << c.what;
        EXPECT_EQ(testlog::Since(mark), std::vector<std::string>{expected}) << c.what;
        const std::string oldFile = base.path + "/" + c.oldFileAfter;
        EXPECT_EQ(ReadFile(oldFile), "[Settings]\nViewMode=4\n") << c.what;
        // The listing covers the folder where the old file is now, such as Moved in the second
        // case. A temporary file left there would show up as a second name.
        EXPECT_EQ(FilesIn(oldFile.substr(0, oldFile.rfind('/'))), std::vector<std::string>{"TabCarousel.conf"})
            << c.what;
        // A failed save is thrown to the caller of Close and must not also go through the
        // reporter.
        EXPECT_TRUE(reports.messages.empty()) << c.what;
    }
}

TEST_F(Store, AFileItsOwnerMayNotWriteIsALockedConfiguration) {
    // Made read-only before the start, or while the program runs; for root
    // too, which may write any file but must leave this one alone.
    const std::string seeded = "[Sites]\nTitles=One,Two\nUrls=http://one/,http://two/\n";
    const struct {
        mode_t mode;
        bool beforeStart;
    } cases[] = {{0400, true}, {0444, true}, {0555, true}, {0444, false}};
    // The first three files are locked before the store opens them; the last is locked after it
    // was read, so the lock has to be noticed at the time of writing.
    for (const auto& c : cases) {
        Seed(seeded);
        if (c.beforeStart) chmod(file.c_str(), c.mode);
        const size_t mark = testlog::Mark();
        auto reg = Open();
        // A locked file is still read and used; the lock concerns writing only.
        EXPECT_EQ(testlists::Titles(reg->Values()), (settings::StringList{"One", "Two"}));
        if (!c.beforeStart) chmod(file.c_str(), c.mode);
        testlists::SetSites(reg->Values(), {"Changed"}, {"http://changed/"});
        FakeForm form;
        // Two attempts to save, FormSave and Close, and both must give up quietly. The log check
        // below expects a single line for the two together.
        EXPECT_NO_THROW(reg->FormSave(form)) << std::oct << c.mode;
        EXPECT_NO_THROW(reg->Close()) << std::oct << c.mode;
        EXPECT_TRUE(reports.messages.empty()) << std::oct << c.mode;
        EXPECT_EQ(ReadFile(file), seeded) << std::oct << c.mode;
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        // An unchanged mode shows the file wasn't replaced by a new one, which would carry 0600.
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(FilesIn(Quillon()), std::vector<std::string>{"TabCarousel.conf"}) << std::oct << c.mode;
        EXPECT_EQ(testlog::Since(mark),
                  std::vector<std::string>{"The settings file " + file +
                                           " is read-only; changes made in this run are not saved."})
            << std::oct << c.mode;
        // The next round seeds the same path, which would fail on a locked file for anyone but
        // root.
        chmod(file.c_str(), 0600);
    }
}

TEST_F(Store, AFileItsOwnerMayWriteIsWrittenWhateverElseItsModeSays) {
    // Only the owner's write bit decides whether the file counts as locked. Read rights for
    // others, as in 0644, or no read right at all, as in 0200, don't make it so.
    for (mode_t mode : {0600, 0644, 0200}) {
        Seed("[Settings]\nViewMode=4\n");
        chmod(file.c_str(), mode);
        auto reg = Open();
        if (!reports.messages.empty()) continue;  // 0200 cannot be read by anyone but root
        reg->Values().viewMode = settings::TabView::FlatButtons;
        reg->Close();
        EXPECT_NE(ReadFile(file).find("ViewMode=1"), std::string::npos) << std::oct << mode;
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        // Whatever the mode was before, the written file is private to its owner: 0644 becomes
        // 0600.
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
}

std::string LinkText(const std::string& path) {
    // readlink adds no terminating zero, so the string is built from the returned length. A path
    // that is not a link gives an empty string, which lets a comparison with the earlier text also
    // prove that the link is still a link.
    char buffer[4096];
    const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
    return n < 0 ? std::string() : std::string(buffer, size_t(n));
}

// The settings file linked into place, as dotfile managers do: the link
// stays, the file it leads to is the one written, in its own folder.
TEST_F(Store, ALinkedSettingsFileIsWrittenWhereTheLinkLeads) {
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // link, what it holds (under the base folder)
        std::string target;
        bool targetExists;
    } cases[] = {
        {"absolute link to another folder",
         {{"Quillon/TabCarousel.conf", "@/dotfiles/tabcarousel.conf"}},
         "dotfiles/tabcarousel.conf",
         true},
        {"relative link to another folder",
         {{"Quillon/TabCarousel.conf", "../dotfiles/tabcarousel.conf"}},
         "dotfiles/tabcarousel.conf",
         true},
        {"relative link in the same folder", {{"Quillon/TabCarousel.conf", "real.conf"}}, "Quillon/real.conf", true},
        {"a chain of links",
         {{"Quillon/TabCarousel.conf", "../links/first"},
          {"links/first", "@/links/second"},
          {"links/second", "../dotfiles/deep/tabcarousel.conf"}},
         "dotfiles/deep/tabcarousel.conf",
         true},
        {"a link to a file not made yet",
         {{"Quillon/TabCarousel.conf", "../dotfiles/tabcarousel.conf"}},
         "dotfiles/tabcarousel.conf",
         false},
    };
    for (const auto& c : cases) {
        Folder base;
        // Every case gets all the folders, including those it doesn't use, so the listing at the
        // end has to allow for "deep".
        for (const char* sub : {"/Quillon", "/dotfiles", "/dotfiles/deep", "/links"})
            mkdir((base.path + sub).c_str(), 0700);
        const std::string target = base.path + "/" + c.target;
        if (c.targetExists) WriteFile(target, "[Settings]\nViewMode=4\n[Sites]\nTitles=One,Two\n");
        for (const auto& [link, text] : c.links) {
            // A leading @ stands for the base folder, whose path is known only at run time:
            // "@/links/second" becomes an absolute path, while other texts stay relative to the
            // folder of the link.
            const std::string held = text[0] == '@' ? base.path + text.substr(1) : text;
            ASSERT_EQ(symlink(held.c_str(), (base.path + "/" + link).c_str()), 0) << c.what;
        }
        const std::string linked = base.path + "/Quillon/TabCarousel.conf";
        const std::string linkText = LinkText(linked);
        {
            SettingsStore reg(wxString::FromUTF8(linked), reports.Reporter());
            // 4 comes from the target through the link. With no target yet, the default 2 applies,
            // and the dangling link is not an error.
            EXPECT_EQ(int(reg.Values().viewMode), c.targetExists ? 4 : 2) << c.what;
            reg.Values().viewMode = settings::TabView::FlatButtons;
            FakeForm form;
            // Writes the form's position, which the check for frmMainTop=10 looks for. Together
            // with Close this makes two saves, and the link must outlast both.
            reg.FormSave(form);
            reg.Close();
        }
        EXPECT_TRUE(reports.messages.empty()) << c.what;
        // Renaming a finished temporary file onto the link's own path would replace the link with
        // a plain file; the text would then be empty.
        EXPECT_EQ(LinkText(linked), linkText) << c.what;
        const std::string text = ReadFile(target);
        EXPECT_NE(text.find("ViewMode=1"), std::string::npos) << c.what << "\n" << text;
        EXPECT_NE(text.find("frmMainTop=10"), std::string::npos) << c.what << "\n" << text;
        if (c.targetExists) {
            EXPECT_NE(text.find("Titles=One,Two"), std::string::npos) << c.what << "\n" << text;
        }
        struct stat st {};
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        // Holds both for a target that was there before and for one the store had to create.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << c.what;
        const std::string targetFolder = target.substr(0, target.rfind('/'));
        const std::string targetName = target.substr(target.rfind('/') + 1);
        for (const std::string& name : FilesIn(targetFolder)) {
            // Three names are allowed: the target, the link itself when it shares the folder, and
            // the subfolder made above. Anything else would be a leftover of the write.
            EXPECT_TRUE(name == targetName || name == "TabCarousel.conf" || name == "deep") << c.what << ": " << name;
        }
    }
}

TEST_F(Store, BehindALinkBadLinesAreKeptNextToTheFileAndALockHolds) {
    Folder base;
    mkdir((base.path + "/Quillon").c_str(), 0700);
    mkdir((base.path + "/dotfiles").c_str(), 0700);
    const std::string linked = base.path + "/Quillon/TabCarousel.conf";
    const std::string target = base.path + "/dotfiles/tabcarousel.conf";
    ASSERT_EQ(symlink("../dotfiles/tabcarousel.conf", linked.c_str()), 0);

    // The first heading lacks its closing bracket, so the ViewMode line under it can't be placed.
    // The second heading is whole, and its ProgressBar must survive.
    const std::string damaged = "[Settings\nViewMode=4\n[Settings]\nProgressBar=1\n";
    WriteFile(target, damaged);
    {
        SettingsStore reg(wxString::FromUTF8(linked), reports.Reporter());
        reg.Close();
    }
    EXPECT_EQ(LinkText(linked), "../dotfiles/tabcarousel.conf");
    // The copy holds the damaged text in full, and it lies beside the target, not beside the link,
    // where the listing below expects the link alone.
    EXPECT_EQ(ReadFile(target + ".bad"), damaged);
    EXPECT_NE(ReadFile(target).find("ProgressBar=1"), std::string::npos);
    EXPECT_EQ(FilesIn(base.path + "/Quillon"), std::vector<std::string>{"TabCarousel.conf"});

    // The lock is the mode of the file the link leads to.
    const std::string locked = ReadFile(target);
    // chmod follows the link, so this changes the target's mode.
    chmod(target.c_str(), 0444);
    {
        SettingsStore reg(wxString::FromUTF8(linked), reports.Reporter());
        // Without a changed value, the unchanged file below would prove nothing about the lock.
        reg.Values().viewMode = settings::TabView::TabsRight;
        EXPECT_NO_THROW(reg.Close());
    }
    EXPECT_EQ(ReadFile(target), locked);
    EXPECT_EQ(LinkText(linked), "../dotfiles/tabcarousel.conf");
    EXPECT_TRUE(reports.messages.empty());
}

TEST_F(Store, ALinkThatLeadsNowhereIsAnUnreadableFile) {
    Folder base;
    mkdir((base.path + "/Quillon").c_str(), 0700);
    const std::string linked = base.path + "/Quillon/TabCarousel.conf";
    // A link to itself can't be resolved, so this differs from a link to a file not made yet,
    // which is created on saving.
    ASSERT_EQ(symlink("TabCarousel.conf", linked.c_str()), 0);  // itself
    {
        SettingsStore reg(wxString::FromUTF8(linked), reports.Reporter());
        EXPECT_NO_THROW(reg.Close());
    }
    // One message from the whole life of the store: closing must neither report again nor throw,
    // and it must not put a file in the link's place.
    EXPECT_EQ(reports.messages, std::vector<wxString>{"Error reading settings file."});
    EXPECT_EQ(LinkText(linked), "TabCarousel.conf");
}

TEST_F(Store, AnotherCopysUnfinishedWriteIsLeftAlone) {
    Seed("[Settings]\nViewMode=4\n");
    // Another copy of the program, halfway through writing the same file:
    // its temporary file is named as the store names its own, the file's
    // name and six characters that mkostemp chose.
    const std::string theirs = file + ".q7Zk2W";
    WriteFile(theirs, "[Settings]\nViewMode=");
    auto reg = Open();
    reg->Values().viewMode = settings::TabView::FlatButtons;
    reg->Close();
    EXPECT_EQ(ReadFile(theirs), "[Settings]\nViewMode=");
    EXPECT_NE(ReadFile(file).find("ViewMode=1"), std::string::npos);
    // The listing shows both sides: the other copy's file is kept, and the store's own temporary
    // file is gone.
    EXPECT_EQ(FilesIn(Quillon()), (std::vector<std::string>{"TabCarousel.conf", "TabCarousel.conf.q7Zk2W"}));
}

TEST_F(Store, TwoCopiesEndingTogetherBothSaveOneWholeFile) {
    // A large file makes each write take longer, so the two are more likely to overlap.
    Seed(LargeSettings(4));
    for (int round = 0; round < 20; ++round) {
        auto first = Open();
        auto second = Open();
        first->Values().viewMode = settings::TabView::FlatButtons;
        second->Values().viewMode = settings::TabView::TabsBottom;
        // A simple starting gate: each thread counts down and then spins until the count is zero,
        // so neither begins to close before the other is running.
        std::atomic<int> waiting{2};
        std::exception_ptr failures[2];
        // An exception that left a thread's function would end the whole program. Each thread
        // stores its own in a separate slot instead, and the slots are read only after both joins.
        auto close = [&](SettingsStore* reg, std::exception_ptr* failure) {
            --waiting;
            while (waiting > 0) std::this_thread::yield();
            try {
                reg->Close();
            } catch (...) {
                *failure = std::current_exception();
            }
        };
        std::thread a(close, first.get(), &failures[0]);
        std::thread b(close, second.get(), &failures[1]);
        a.join();
        b.join();
        for (const auto& failure : failures) {
            try {
                // Rethrown on the test's thread, where a failed save can be recorded with its
                // round. Another kind of exception passes through and fails the test as a whole.
                if (failure) std::rethrow_exception(failure);
            } catch (const desktop::UserError& e) {
                ADD_FAILURE() << "round " << round << ": " << e.Message();
            }
        }
        ASSERT_EQ(FilesIn(Quillon()), std::vector<std::string>{"TabCarousel.conf"}) << "round " << round;
        const std::string text = ReadFile(file);
        const bool one = text.find("ViewMode=1") != std::string::npos;
        const bool three = text.find("ViewMode=3") != std::string::npos;
        // Exactly one of the two values may be there: 1 from the first copy or 3 from the second.
        // Both together would mean mixed text, and neither would mean both changes were lost.
        EXPECT_NE(one, three) << "round " << round;
        // A long line from the seeded file, checked up to its line end, so a cut-off or
        // interleaved write would show.
        EXPECT_NE(text.find("Note399=" + std::string(2000, 'n') + "\n"), std::string::npos) << "round " << round;
        // After a failure the later rounds would start from a bad file and only repeat it.
        if (HasFailure()) break;
    }
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(StorePath, FollowsXdgConfigHomeAndTheTitle) {
    wxInitializer init;
    desktop::SetApplicationTitle("It's  Mine ");
    wxSetEnv("XDG_CONFIG_HOME", "/tmp/cfg");
    // The apostrophe and the spaces, inner and trailing, are dropped from the title to make the
    // file name.
    EXPECT_EQ(settings::SettingsStore::DefaultPath(), "/tmp/cfg/Quillon/ItsMine.conf");
    // A relative path in this variable is ignored, and the .config folder under HOME is used
    // instead. The path is worked out on each call, so the new values take effect at once.
    wxSetEnv("XDG_CONFIG_HOME", "relative");
    wxSetEnv("HOME", "/tmp/home");
    EXPECT_EQ(settings::SettingsStore::DefaultPath(), "/tmp/home/.config/Quillon/ItsMine.conf");
}

// What the per-site lists lose when they are aligned with the sites is said
// in the log, not dropped without a word.
TEST(SiteNumbers, WhatIsLeftOutIsSaid) {
    struct Case {
        settings::StringList numbers;
        // The number of sites the list is aligned with.
        size_t count;
        const char* said;
    } cases[] = {
        {{"30", "", "7"}, 3, ""},
        {{"30"}, 3, ""},
        {{"30", "abc", "", "3.5"},
         4,
         "Settings, [Sites] Zoom: Not a whole number, left empty: site 2 (\"abc\"), 4 (\"3.5\")."},
        {{"1", "2", "3", "4"}, 2, "Settings, [Sites] Zoom: 2 entries beyond the 2 sites left out: 3,4."},
        {{"x", "2", ""},
         1,
         "Settings, [Sites] Zoom: Not a whole number, left empty: site 1 (\"x\"). 2 entries beyond the 1 sites left "
         "out: 2,."},
    };
    // Sites are counted from 1, and an empty entry or a list that is too short says nothing. In
    // the last case only "x" belongs to a site. The other two entries, "2" and an empty one, are
    // surplus and joined with a comma, which gives "2,". Surplus entries are shown by their text,
    // not by their position.
    for (const Case& c : cases) EXPECT_EQ(settings::DroppedSiteNumbers("Zoom", c.numbers, c.count), c.said);
}

// The files in tests/unit/fixtures were written by the store before the
// settings became one value (hand-written.conf by a person;
// hand-written-saved-earlier.conf is how the store saved it while GLib placed
// new keys, after the blank line that ends a group): the same settings give
// the same bytes now, on every GLib.
TEST(SettingsFixtures, TheFileIsByteForByteWhatTheEarlierStoreWrote) {
    const std::string fixtures = TC_FIXTURES_DIR;
    Folder folder;
    // Runs one full cycle of opening, changing and closing, and returns the bytes left on disk. A
    // named seed is copied into the temporary folder first, so the fixtures themselves are not
    // written to; an empty seed means a first start without a file.
    auto written = [&](const std::string& name, const std::string& seed, auto change) {
        const std::string path = folder.path + "/" + name;
        if (!seed.empty()) WriteFile(path, ReadFile(fixtures + "/" + seed));
        SettingsStore store(wxString(path), nullptr);
        change(store.Values());
        store.Close();
        return ReadFile(path);
    };
    // With no change made, the result shows what opening and closing do by themselves.
    auto nothing = [](settings::Settings&) {};
    EXPECT_EQ(written("fresh.conf", "", nothing), ReadFile(fixtures + "/written-defaults.conf"));
    EXPECT_EQ(written("hand.conf", "hand-written.conf", nothing), ReadFile(fixtures + "/hand-written-saved.conf"));
    // Values that differ from one another, so that two swapped keys would show in the comparison.
    const std::string full = written("full.conf", "", [](settings::Settings& v) {
        v.viewMode = settings::TabView::TabsRight;
        v.progressBar = settings::ProgressBarPlace::Top;
        v.addressBar = settings::AddressBarPlace::Bottom;
        v.hintProgressBar = v.hintBrowserSelection = false;
        v.refreshEnabled = v.cycleEnabled = true;
        v.refreshInterval = 45;
        v.cycleInterval = 7;
        v.webProcessMemoryLimit = 512;
        v.maxWebProcesses = 8;
        v.sitesPerWebProcess = 3;
        v.pauseSeconds = 0;
        v.cycleSkipsTroubled = false;
        v.fullScreen = true;
        // Texts that are hard to keep in a comma-separated list: a comma and quotes inside a
        // title, a comma in an address, letters beyond ASCII, and spaces at both ends. The empty
        // braces leave gaps in the per-site lists, which must keep their places.
        v.sites = {{"Sales, \"live\"", "http://127.0.0.1:8080/a?x=1,2", 30, {}, 150},
                   {wxString::FromUTF8("Grüße"), "file:///tmp/b c.html", {}, 0, {}},
                   {" spaced ", "about:blank", 5, {}, {}},
                   {"Last", "https://u:p@h/", {}, 600, 90}};
    });
    EXPECT_EQ(full, ReadFile(fixtures + "/written-full.conf"));
    // And each file read and written again stays as it is.
    for (const char* name :
         {"written-defaults.conf", "written-full.conf", "hand-written-saved.conf", "hand-written-saved-earlier.conf"})
        EXPECT_EQ(written(std::string("again-") + name, name, nothing), ReadFile(fixtures + "/" + name)) << name;
}
