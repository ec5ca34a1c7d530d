// The settings store against real files in a temporary folder: what it
// reads and writes, and how it mends what it cannot read.
#include "unit/SettingsStoreFixture.h"

using namespace storetest;

// Nothing calls Seed here, so neither the file nor its folder exists when the store opens. The
// values must come from the defaults, and the file read afterwards must have been made by the
// store itself. Other tests lean on these defaults: a viewMode or progressBar of 2 there means
// that no stored value was taken.
TEST_F(Store, FirstStartHasTheDefaultsAndWritesEveryValue) {
    auto reg = Open();
    EXPECT_EQ(int(reg->Values().viewMode), 2);
    EXPECT_EQ(int(reg->Values().progressBar), 2);
    EXPECT_EQ(int(reg->Values().addressBar), 1);
    EXPECT_TRUE(reg->Values().hintProgressBar);
    EXPECT_TRUE(reg->Values().hintBrowserSelection);
    EXPECT_FALSE(reg->Values().refreshEnabled);
    EXPECT_FALSE(reg->Values().cycleEnabled);
    EXPECT_EQ(reg->Values().refreshInterval, 120);
    EXPECT_EQ(reg->Values().cycleInterval, 10);
    EXPECT_EQ(reg->Values().webProcessMemoryLimit, 1024);
    EXPECT_EQ(testlists::Titles(reg->Values()), settings::StringList{"New"});
    EXPECT_EQ(testlists::Urls(reg->Values()), settings::StringList{"about:blank"});
    reg->Close();
    EXPECT_TRUE(reports.messages.empty());

    const std::string text = ReadFile(file);
    // Each text is sought anywhere in the file, so the order of the keys is left free.
    for (const char* line :
         {"[Settings]", "ViewMode=2", "ProgressBar=2", "AddressBar=1", "HintProgressBar=1", "HintBrowserSelection=1",
          "TimerRefreshEnabled=0", "TimerCycleEnabled=0", "TimerRefreshInterval=120", "TimerCycleInterval=10",
          "WebProcessMemoryLimit=1024", "[Sites]", "Titles=New", "Urls=about:blank"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    struct stat st {};
    // A failed stat would leave st zeroed and make the mode check below meaningless, hence the
    // ASSERT.
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // st_mode also holds the file type, 0100600 for a regular file, so the mask leaves the
    // permission bits alone: read and write for the owner, nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Store, StoredTextsReadAsThePartsOfTheStoreSay) {
    // As the key file holds them: blanks after "=" are not part of the
    // value, a leading space is written "\s", a trailing one as it is.
    struct Case {
        // The text after "ViewMode=", not a whole line of the file.
        const char* line;
        // A result of 2 is the default, given where the text is no whole number: "abc", "3.0", a 3
        // with a blank after it, a 3 in quotes. Leading blanks and a plus sign are accepted, "$A"
        // and "0x0A" are both hexadecimal for 10, and -1 comes through as it is.
        int viewMode;
    } cases[] = {{"abc", 2}, {"3.0", 2}, {"3 ", 2},    {"\\s3", 3}, {"  3", 3},
                 {"+3", 3},  {"$A", 10}, {"0x0A", 10}, {"-1", -1},  {"\"3\"", 2}};
    for (const auto& c : cases) {
        Seed(std::string("[Settings]\nViewMode=") + c.line + "\n");
        // The store is a temporary that ends with this statement, so it is gone before the next
        // round seeds the same file.
        EXPECT_EQ(int(Open()->Values().viewMode), c.viewMode) << c.line;
    }
}

TEST_F(Store, BooleansReadAnyNumberAndWriteOneOrZero) {
    // HintProgressBar is on by default, so reading it as off proves that the 0 was taken from the
    // file. "yes" is no number and leaves TimerRefreshEnabled at its default, off.
    Seed("[Settings]\nTimerCycleEnabled=5\nTimerRefreshEnabled=yes\nHintProgressBar=0\n");
    auto reg = Open();
    EXPECT_TRUE(reg->Values().cycleEnabled);
    EXPECT_FALSE(reg->Values().refreshEnabled);
    EXPECT_FALSE(reg->Values().hintProgressBar);
    reg->Close();
    const std::string text = ReadFile(file);
    EXPECT_NE(text.find("TimerCycleEnabled=1"), std::string::npos);
    EXPECT_NE(text.find("TimerRefreshEnabled=0"), std::string::npos);
}

TEST_F(Store, SiteListsSurviveARestartWhateverTheyHold) {
    // Lists whose text begins and ends with a quote, with a backslash before
    // a quote, are never taken for a value an earlier version quoted.
    const settings::StringList titles = {
        "My \"best\" site",   "",     " spaced ", "a,b", "tab\there", "$HOME", "back\\slash",
        wxString(10000, 'x'), "\\\"", "a b\\"};
    // Ten entries, as many as there are titles. The store fills up the shorter of two unequal
    // lists on loading, so a different count here would make the comparison after the restart
    // fail.
    const settings::StringList urls = {
        "http://a/?x=1,2", "about:blank", "file:///tmp/a b.html", "", "x", "y", "z", "=;#[]", "\\\"x\\\"", "end \\"};
    {
        auto reg = Open();
        testlists::SetSites(reg->Values(), titles, urls);
        reg->Close();
    }
    // A second store on the same file stands for the restart; the first one was closed and
    // destroyed at the end of the block above.
    auto again = Open();
    EXPECT_EQ(testlists::Titles(again->Values()), titles);
    EXPECT_EQ(testlists::Urls(again->Values()), urls);
    // Written as a person writes them: the comma text as it is, only the
    // backslashes doubled.
    const std::string text = ReadFile(file);
    // Two layers show in this text. The comma text puts an entry with quotes, commas, a tab or
    // outer blanks in quotes and doubles the quotes inside; an empty entry is nothing between two
    // commas. The key file then doubles each backslash, so back\slash stands as back\\slash, while
    // the tab stays a raw tab.
    EXPECT_NE(text.find(R"(Titles="My ""best"" site",," spaced ","a,b","tab)"
                        "\t"
                        R"(here",$HOME,back\\slash,)"),
              std::string::npos)
        << text;
    // The title made of a backslash and a quote becomes "\""" as comma text, and "\\""" once its
    // backslash is doubled. The text sought runs across the line end, so it also checks that Urls
    // follows directly after Titles.
    EXPECT_NE(text.find(R"(,"\\""","a b\\"
Urls="http://a/?x=1,2",)"),
              std::string::npos)
        << text;
}

// Files as the earlier version wrote them, through wxFileConfig, which put a
// second layer of quotes and backslashes on a value that began with a quote:
// these settings, then the sites of each case.
const char kEarlierSettings[] = R"old([Settings]
ViewMode=2
ProgressBar=2
AddressBar=1
HintProgressBar=1
HintBrowserSelection=1
TimerRefreshEnabled=0
TimerCycleEnabled=0
TimerRefreshInterval=120
TimerCycleInterval=10
WebProcessMemoryLimit=1024
)old";

// The last entry must stay the one whose lists begin with a plain title: the check after the loop
// reads the file which the last round left behind.
const struct EarlierFile {
    const char* what;
    // Begins with its own [Sites] heading, because it is appended to kEarlierSettings, which ends
    // inside [Settings].
    const char* sites;
    settings::StringList titles, urls;
} kEarlierFiles[] = {
    {"lists that begin with a quoted entry",
     R"old([Sites]
Titles="\"\"\"My site\"\"\",\"a,b\",\" lead\",\"trail \",back\\slash,\"Grüße ☃\",,\"say \"\"hi\"\"\",\"tab\there\",C:\\dir\\,end\\"
Urls="\"http://a/?x=1,2\",,\"file:///tmp/a b.html\",about:blank,x\\y,http://bücher.example/é,\"\"\"q\"\"\",\" \",\"line\nbreak\",\"cr\rx\",\\\\server\\share"
)old",
     {"\"My site\"", "a,b", " lead", "trail ", "back\\slash", wxString::FromUTF8("Grüße ☃"), "", "say \"hi\"",
      "tab\there", "C:\\dir\\", "end\\"},
     {"http://a/?x=1,2", "", "file:///tmp/a b.html", "about:blank", "x\\y",
      wxString::FromUTF8("http://bücher.example/é"), "\"q\"", " ", "line\nbreak", "cr\rx", "\\\\server\\share"}},
    {"lists that begin with a plain entry",
     R"old([Sites]
Titles=Plain,"tab\there",back\\slash,"say ""hi""","trail ",Grüße,
Urls=about:blank,"line\nbreak",x\\y,"a,b","cr\rx",\\\\srv\\s,
)old",
     {"Plain", "tab\there", "back\\slash", "say \"hi\"", "trail ", wxString::FromUTF8("Grüße"), ""},
     {"about:blank", "line\nbreak", "x\\y", "a,b", "cr\rx", "\\\\srv\\s", ""}},
};

TEST_F(Store, FilesOfTheEarlierVersionReadTheSameAndAreWrittenAsPeopleWriteThem) {
    for (const auto& c : kEarlierFiles) {
        const std::string bytes = kEarlierSettings + std::string(c.sites);
        Seed(bytes);
        // Taken before the store opens, so that messages logged by earlier rounds do not count
        // against this one.
        const size_t mark = testlog::Mark();
        {
            auto reg = Open();
            EXPECT_EQ(testlists::Titles(reg->Values()), c.titles) << c.what;
            EXPECT_EQ(testlists::Urls(reg->Values()), c.urls) << c.what;
            reg->Close();
        }
        const std::string written = ReadFile(file);
        // No value was changed between Open and Close, yet the file must differ: closing alone
        // rewrites the old form into the new one.
        EXPECT_NE(written, bytes) << c.what;
        // A backslash before a quote is the trace of the second layer. Quotes inside an entry are
        // now doubled instead, as in "say ""hi""".
        EXPECT_EQ(written.find("\\\""), std::string::npos) << c.what << "\n" << written;
        auto again = Open();
        EXPECT_EQ(testlists::Titles(again->Values()), c.titles) << c.what;
        EXPECT_EQ(testlists::Urls(again->Values()), c.urls) << c.what;
        EXPECT_EQ(int(again->Values().viewMode), 2) << c.what;
        EXPECT_EQ(again->Values().webProcessMemoryLimit, 1024) << c.what;
        EXPECT_TRUE(testlog::Since(mark).empty()) << c.what;
        // Neither a .bad copy nor a temporary file may be left beside the settings, since the old
        // form counts as readable.
        EXPECT_EQ(FilesIn(Quillon()), std::vector<std::string>{"TabCarousel.conf"}) << c.what;
    }
    // What the earlier version wrote for the first list, as it is written now.
    EXPECT_NE(ReadFile(file).find("Titles=Plain,\"tab\there\",back\\\\slash,\"say \"\"hi\"\"\",\"trail \",Grüße,\n"),
              std::string::npos)
        << ReadFile(file);
}

TEST_F(Store, SiteListsReadAsAPersonWritesThem) {
    struct Case {
        const char* lines;
        // Blanks around "=" and around entries fall away. A backslash that starts no known escape
        // stays, so C:\Users\me reads the same with single backslashes, while \\, \t, \n and \s
        // are decoded. A lone pair of quotes is one empty title, unlike a value with nothing in
        // it, which is repaired to "New".
        settings::StringList titles;
    } cases[] = {
        {"Titles=\"My site\",Other", {"My site", "Other"}},
        {"Titles =   \"My site\" , Other  ", {"My site", "Other"}},
        {"Titles=\"Say \"\"hi\"\"\",C:\\Users\\me,back\\\\slash", {"Say \"hi\"", "C:\\Users\\me", "back\\slash"}},
        {"Titles=\"a\\tb\",\"two\\nlines\",\\sx", {"a\tb", "two\nlines", "x"}},
        {"Titles=\"\"", {""}},
        {"Titles=\"\",\"\"", {"", ""}},
        {"Titles=Grüße,☃", {wxString::FromUTF8("Grüße"), wxString::FromUTF8("☃")}},
        {"Titles=http://a/?x=1;y=2#top,#hash", {"http://a/?x=1;y=2#top", "#hash"}},
        // Quoted the way the earlier version quoted, by hand.
        {"Titles=\"\\\"My site\\\",Other\"", {"My site", "Other"}},
        {"Titles=\"\\\"\\\"\"", {""}},
    };
    for (const auto& c : cases) {
        Seed(std::string("[Sites]\n") + c.lines + "\n");
        auto reg = Open();
        EXPECT_EQ(testlists::Titles(reg->Values()), c.titles) << c.lines;
        reg->Close();
        EXPECT_FALSE(wxFileName::FileExists(file + ".bad")) << c.lines;
        // Read once more from what Close wrote, so a text that was understood once but written
        // back differently fails here.
        EXPECT_EQ(testlists::Titles(Open()->Values()), c.titles) << c.lines;
    }
}

// What the key file cannot read is left out, and the file as it was is kept
// once as <file>.bad before it is replaced; all else reads whole.
TEST_F(Store, LinesTheKeyFileCannotReadAreLeftOutAndTheFileIsKeptAsBad) {
    using namespace std::string_literals;
    struct Case {
        const char* what;
        // A std::string rather than a char pointer, because one case holds a NUL, at which a C
        // string would end.
        std::string text;
        // ProgressBar=1 differs from the default 2, so it shows that reading went on past the bad
        // line. A viewMode of 2 means the 4 was lost with its line or heading. With the NUL, the 4
        // survives: the NUL is dropped and the name reads as ViewMode.
        int viewMode, progressBar;
        bool bad;
        std::vector<std::string> keptLines;  // in the file written afterwards
    } cases[] = {
        {"a value before any group", "ViewMode=4\n[Settings]\nProgressBar=1\n", 2, 1, true, {}},
        {"a line without =", "[Settings]\nViewMode 4\nProgressBar=1\n", 2, 1, true, {}},
        {"a value without a name", "[Settings]\n=4\nProgressBar=1\n", 2, 1, true, {}},
        {"an unreadable group heading and its values",
         "[Settings\nViewMode=4\n[Settings]\nProgressBar=1\n",
         2,
         1,
         true,
         {}},
        {"a group heading with more after it", "[Settings] x\nViewMode=4\n[Settings]\nProgressBar=1\n", 2, 1, true, {}},
        {"a NUL", "[Settings]\nView\0Mode=4\nProgressBar=1\n"s, 4, 1, true, {}},
        {"text that is not UTF-8",
         "[Settings]\nViewMode=4\nProgressBar=1\n[Sites]\nTitles=Gr\xfc\xdf"
         "e\n",
         4,
         1,
         true,
         {"Titles=Grüße"}},
        {"comments, blanks and spaces around =",
         "# mine\n\n[Settings]\n  ViewMode = 4\n# also mine\nProgressBar=1\n",
         4,
         1,
         false,
         {"# mine", "# also mine"}},
        {"comments behind ;",
         "; mine\n[Settings]\nViewMode=4\n  ; also mine\nProgressBar=1\n",
         4,
         1,
         false,
         {"#; mine", "#  ; also mine"}},
        {"line ends of Windows and a byte order mark",
         "\xEF\xBB\xBF[Settings]\r\nViewMode=4\r\nProgressBar=1\r\n",
         4,
         1,
         false,
         {}},
        {"a value given twice, the last counts",
         "[Settings]\nViewMode=3\nViewMode=4\n[Forms]\n[Settings]\nProgressBar=1\n",
         4,
         1,
         false,
         {}},
        {"other groups and translations",
         "[Settings]\nViewMode=4\nProgressBar=1\n[Other]\nName[de]=Grüße\nName=x\n",
         4,
         1,
         false,
         {"[Other]", "Name[de]=Grüße", "Name=x"}},
    };
    for (const auto& c : cases) {
        Seed(c.text);
        unlink((file + ".bad").c_str());
        // Covers opening and closing alike, so the message is caught whichever of the two logs it.
        const size_t mark = testlog::Mark();
        auto reg = Open();
        EXPECT_EQ(int(reg->Values().viewMode), c.viewMode) << c.what;
        EXPECT_EQ(int(reg->Values().progressBar), c.progressBar) << c.what;
        EXPECT_TRUE(reports.messages.empty()) << c.what;
        reg->Close();
        const std::string written = ReadFile(file);
        for (const auto& line : c.keptLines)
            EXPECT_NE(written.find(line + "\n"), std::string::npos) << c.what << ": " << line;
        // The log since the mark is compared as a whole with this one message, so a second report
        // about the same file fails the case as well.
        const std::vector<std::string> badLine = {"The settings file " + file +
                                                  " held lines that could not be read; it is kept as it was in " +
                                                  file + ".bad."};
        if (c.bad) {
            EXPECT_EQ(ReadFile(file + ".bad"), c.text) << c.what;
            EXPECT_EQ(testlog::Since(mark), badLine) << c.what;
        } else {
            EXPECT_FALSE(wxFileName::FileExists(file + ".bad")) << c.what;
            EXPECT_TRUE(testlog::Since(mark).empty()) << c.what;
        }
        // What was written reads whole, with the same values.
        unlink((file + ".bad").c_str());
        // The .bad file was removed just before, so if one turns up after this round, the
        // rewritten file still held something unreadable.
        auto again = Open();
        EXPECT_EQ(int(again->Values().viewMode), c.viewMode) << c.what;
        EXPECT_EQ(int(again->Values().progressBar), c.progressBar) << c.what;
        again->Close();
        EXPECT_FALSE(wxFileName::FileExists(file + ".bad")) << c.what;
    }
}

// A form whose name the key file could not hold as it is, is neither written
// nor read; the rest of the file is unharmed.
TEST_F(Store, FormNamesTheFileCannotHoldAreLeftOut) {
    // Form names become the start of keys such as frmMainTop. With frm=Main, the line
    // frm=MainTop=77 would read as a key frm; brackets mark a translation, as in Name[de]; a line
    // break splits the line; a leading # makes it a comment.
    for (const char* name : {"frm=Main", "frm[Main]", "frm\nMain", "frm\tMain", "#frmMain", " frmMain"}) {
        Seed("[Settings]\nViewMode=4\n");
        {
            auto reg = Open();
            FakeForm form;
            form.name = name;
            // 77 occurs in none of the defaults or the other sizes of the form, so finding it in
            // the file can only mean that the form was written. A new value here must keep to
            // that.
            form.top = 77;
            reg->FormSave(form);
            FakeForm loaded;
            loaded.name = name;
            reg->FormLoad(loaded);
            // 10 is the value a FakeForm starts with: FormLoad left the form untouched.
            EXPECT_EQ(loaded.top, 10) << name;
            reg->Close();
        }
        const std::string written = ReadFile(file);
        EXPECT_EQ(written.find("77"), std::string::npos) << name << "\n" << written;
        EXPECT_EQ(int(Open()->Values().viewMode), 4) << name;
        EXPECT_FALSE(wxFileName::FileExists(file + ".bad")) << name;
    }
}

TEST_F(Store, EmptyTitleTextsAndUnequalListsAreRepairedWithoutLoss) {
    struct Case {
        const char* sites;
        // The shorter list is filled up with "New" or "about:blank" and the longer one is not cut:
        // three titles with the one URL x give x, about:blank, about:blank. The second case is a
        // quoted empty title, a real entry, so it stays empty and does not become "New".
        settings::StringList titles, urls;
    } cases[] = {
        {"Titles=\nUrls=\n", {"New"}, {"about:blank"}},
        {"Titles=\"\\\"\\\"\"\nUrls=x\n", {""}, {"x"}},
        {"Titles=a,b,c\nUrls=x\n", {"a", "b", "c"}, {"x", "about:blank", "about:blank"}},
        {"Titles=\nUrls=x,y\n", {"New", "New"}, {"x", "y"}},
    };
    for (const auto& c : cases) {
        Seed(std::string("[Sites]\n") + c.sites);
        auto reg = Open();
        EXPECT_EQ(testlists::Titles(reg->Values()), c.titles) << c.sites;
        EXPECT_EQ(testlists::Urls(reg->Values()), c.urls) << c.sites;
    }
}

TEST_F(Store, PerSiteTimingAndZoomAreAlignedWithTheSitesAndTravelWithThem) {
    // A file of an earlier version has none of the lists: every entry empty.
    Seed("[Sites]\nTitles=a,b,c\nUrls=x,y,z\n");
    {
        auto reg = Open();
        EXPECT_EQ(testlists::ShowSeconds(reg->Values()), (settings::StringList{"", "", ""}));
        EXPECT_EQ(reg->Values().pauseSeconds, 60);
        EXPECT_TRUE(reg->Values().cycleSkipsTroubled);
        EXPECT_FALSE(reg->Values().fullScreen);
        reg->Close();
        const std::string text = ReadFile(file);
        // Three empty entries are written as an empty value, not as two commas.
        EXPECT_NE(text.find("ShowSeconds=\n"), std::string::npos) << text;
    }
    // Short lists are completed, long ones cut, words and negative numbers emptied.
    Seed("[Sites]\nTitles=a,b,c\nUrls=x,y,z\nShowSeconds=5\nReloadSeconds=0,abc,-4,7\nZoom=,150,\n");
    auto reg = Open();
    EXPECT_EQ(testlists::ShowSeconds(reg->Values()), (settings::StringList{"5", "", ""}));
    // The 0 is a valid entry and stays, "abc" and -4 are emptied, and the 7 is dropped because
    // there are just three sites.
    EXPECT_EQ(testlists::ReloadSeconds(reg->Values()), (settings::StringList{"0", "", ""}));
    EXPECT_EQ(testlists::Zoom(reg->Values()), (settings::StringList{"", "150", ""}));
    // Each site carries its own timing and zoom. With the first site gone, the 150 of the second
    // moves from place two to place one, and the 5 seconds of the first vanish with it; the new
    // site at the end brings empty entries.
    reg->Values().sites.erase(reg->Values().sites.begin());
    reg->Values().sites.push_back({"d", "w", {}, {}, {}});
    EXPECT_EQ(testlists::Titles(reg->Values()), (settings::StringList{"b", "c", "d"}));
    EXPECT_EQ(testlists::Zoom(reg->Values()), (settings::StringList{"150", "", ""}));
    EXPECT_EQ(testlists::ShowSeconds(reg->Values()), (settings::StringList{"", "", ""}));
    // Zero differs from the default of 60 and must come back as 0, not be taken for a missing
    // value.
    reg->Values().pauseSeconds = 0;
    reg->Close();
    auto again = Open();
    EXPECT_EQ(testlists::Zoom(again->Values()), (settings::StringList{"150", "", ""}));
    EXPECT_EQ(testlists::ReloadSeconds(again->Values()), (settings::StringList{"", "", ""}));
    EXPECT_EQ(again->Values().pauseSeconds, 0);
}

TEST_F(Store, FormGeometryFollowsSizeableAndWindowState) {
    {
        // Close is not called in this block. The file is read after the block ends, so the saved
        // forms must be on disk by the time the store is destroyed.
        auto reg = Open();
        FakeForm main;
        // Negative positions are ordinary on a desktop with a monitor above or to the left of the
        // main one, so they must pass unclamped.
        main.top = -40;
        main.left = -1200;
        reg->FormSave(main);
        FakeForm dialog;
        dialog.name = "frmSetup";
        dialog.sizeable = false;
        reg->FormSave(dialog);
        FakeForm maximised;
        maximised.name = "frmMax";
        // A window that is not in its normal state saves nothing at all, whereas the fixed-size
        // dialog above still saves its position, but no width.
        maximised.normal = false;
        reg->FormSave(maximised);
    }
    const std::string text = ReadFile(file);
    EXPECT_NE(text.find("frmMainTop=-40"), std::string::npos);
    EXPECT_NE(text.find("frmMainLeft=-1200"), std::string::npos);
    EXPECT_NE(text.find("frmMainWidth=300"), std::string::npos);
    EXPECT_NE(text.find("frmSetupTop=10"), std::string::npos);
    EXPECT_EQ(text.find("frmSetupWidth"), std::string::npos);
    EXPECT_EQ(text.find("frmMax"), std::string::npos);

    auto reg = Open();
    FakeForm loaded;
    // FakeForm starts with a width of 300, the very value that was saved. Without setting the
    // fields to 1 first, the width check would pass even if nothing were loaded.
    loaded.top = loaded.left = loaded.width = loaded.height = 1;
    reg->FormLoad(loaded);
    EXPECT_EQ(loaded.top, -40);
    EXPECT_EQ(loaded.left, -1200);
    EXPECT_EQ(loaded.width, 300);
    FakeForm fixed;
    fixed.name = "frmSetup";
    fixed.sizeable = false;
    // Differs from FakeForm's usual 300, so the check below shows that loading leaves the width of
    // a form of fixed size alone.
    fixed.width = 528;
    reg->FormLoad(fixed);
    EXPECT_EQ(fixed.width, 528);
    FakeForm unknown;
    unknown.name = "frmOther";
    reg->FormLoad(unknown);
    EXPECT_EQ(unknown.top, 10);
}

TEST_F(Store, GarbageIsReadWhereItCanBeAndKeptAsBad) {
    using namespace std::string_literals;
    // The s suffix keeps the text whole beyond the NUL in its first line. ProgressBar=1 is the one
    // setting checked, as it follows a readable [Settings] heading; the broken lines after it must
    // not undo it.
    const std::string garbage =
        "\xff\xfe\x00junk\n[Settings\nViewMode=4\nViewMode=5\n[Settings]\n"s + "ProgressBar=1\n=novalue\n[[[\n";
    Seed(garbage);
    auto reg = Open();
    EXPECT_EQ(int(reg->Values().progressBar), 1);
    EXPECT_TRUE(reports.messages.empty());
    reg->Close();
    EXPECT_EQ(ReadFile(file + ".bad"), garbage);
    EXPECT_NE(ReadFile(file).find("ProgressBar=1"), std::string::npos);
}

TEST_F(Store, AHugeSiteListLoads) {
    std::string titles = "Titles=", urls = "Urls=";
    for (int i = 0; i < 100000; ++i) {
        // The comma goes before each entry but the first, since one in front of site0 would add an
        // empty title and make the count 100001.
        titles += (i ? "," : "") + std::string("site") + std::to_string(i);
        urls += (i ? "," : "") + std::string("http://h/") + std::to_string(i);
    }
    Seed("[Sites]\n" + titles + "\n" + urls + "\n");
    auto reg = Open();
    EXPECT_EQ(int(reg->Values().sites.size()), 100000);
    // The last URL shows that the end of the long line arrived uncut, which the count alone would
    // not, as missing URLs are filled up.
    EXPECT_EQ(testlists::Urls(reg->Values()).back(), "http://h/99999");
}

TEST_F(Store, AnUnreadableFileIsReportedAndNothingIsWritten) {
    // A folder where the file should be cannot be read as a file, even by root.
    mkdir((folder.path + "/Quillon").c_str(), 0700);
    mkdir(file.c_str(), 0700);
    auto reg = Open();
    // The report must come while the store is being opened, before any value is asked for. ASSERT
    // stops the test here because the next line reads the first message.
    ASSERT_EQ(reports.messages.size(), 1u);
    EXPECT_EQ(reports.messages[0], "Error reading settings file.");
    EXPECT_EQ(int(reg->Values().viewMode), 2);
    FakeForm form;
    // Gives the store something to save, so that the checks after Close show that it held back
    // even then: no .bad copy, no temporary file, and the folder in the file's place not replaced.
    reg->FormSave(form);
    reg->Close();
    EXPECT_EQ(FilesIn(Quillon()), std::vector<std::string>{"TabCarousel.conf"});
    EXPECT_TRUE(wxFileName::DirExists(file));
}
