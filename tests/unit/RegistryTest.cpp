// The settings store against real files in a temporary folder.
#include "common/LogCapture.h"
#include "common/TempFolder.h"
#include "common/SiteLists.h"
#include "settings/SettingsStore.h"
#include "desktop/Application.h"
#include "settings/SettingsFile.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/utils.h>

#include <glib.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <mutex>

#include <algorithm>
#include <atomic>
#include <exception>
#include <fstream>
#include <sstream>
#include <thread>

using settings::SettingsStore;

namespace {

// A temporary folder of this test's own, gone at the end of its scope.
struct Folder : testfolder::TempFolder {
    Folder() : TempFolder("tc-registry") {}
};

using testfolder::ReadFile;
using testfolder::WriteFile;

// The names in a folder, sorted, without "." and "..".
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// While it lives, no file of this process may grow beyond `bytes`: a disk
// that fills up in the middle of a write, for root as for anyone. With the
// kernel's signal ignored, the write then fails with EFBIG.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
};

struct Reports {
    std::vector<wxString> messages;
    SettingsStore::ErrorReporter Reporter() {
        return [this](const wxString& m) { messages.push_back(m); };
    }
};

class FakeForm : public settings::FormGeometry {
public:
    wxString name = "frmMain";
    int top = 10, left = 20, width = 300, height = 200;
    bool sizeable = true, normal = true;
    wxString Name() const override { return name; }
    int Top() const override { return top; }
    int Left() const override { return left; }
    int Width() const override { return width; }
    int Height() const override { return height; }
    void SetTop(int v) override { top = v; }
    void SetLeft(int v) override { left = v; }
    void SetWidth(int v) override { width = v; }
    void SetHeight(int v) override { height = v; }
    bool Sizeable() const override { return sizeable; }
    bool NormalState() const override { return normal; }
};

class Store : public ::testing::Test {
protected:
    wxInitializer init;
    Folder folder;
    std::string file = folder.path + "/Quillon/TabCarousel.conf";
    Reports reports;

    std::unique_ptr<SettingsStore> Open() {
        return std::make_unique<SettingsStore>(wxString::FromUTF8(file), reports.Reporter());
    }
    std::string Quillon() const { return folder.path + "/Quillon"; }
    void Seed(const std::string& text) {
        mkdir(Quillon().c_str(), 0700);
        WriteFile(file, text);
    }
};

// Settings with a large extra section, which the store keeps as it is: the
// write then takes long enough for two writers to overlap.
std::string LargeSettings(int viewMode) {
    std::string text = "[Settings]\nViewMode=" + std::to_string(viewMode) + "\n[Notes]\n";
    for (int i = 0; i < 400; ++i) text += "Note" + std::to_string(i) + "=" + std::string(2000, 'n') + "\n";
    return text;
}

}  // namespace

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
    for (const char* line : {"[Settings]", "ViewMode=2", "ProgressBar=2", "AddressBar=1", "HintProgressBar=1",
                             "HintBrowserSelection=1", "TimerRefreshEnabled=0", "TimerCycleEnabled=0",
                             "TimerRefreshInterval=120", "TimerCycleInterval=10", "WebProcessMemoryLimit=1024", "[Sites]", "Titles=New",
                             "Urls=about:blank"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Store, StoredTextsReadAsThePartsOfTheStoreSay) {
    // As the key file holds them: blanks after "=" are not part of the
    // value, a leading space is written "\s", a trailing one as it is.
    struct Case {
        const char* line;
        int viewMode;
    } cases[] = {{"abc", 2},  {"3.0", 2},   {"3 ", 2},    {"\\s3", 3}, {"  3", 3}, {"+3", 3},
                 {"$A", 10}, {"0x0A", 10}, {"-1", -1}, {"\"3\"", 2}};
    for (const auto& c : cases) {
        Seed(std::string("[Settings]\nViewMode=") + c.line + "\n");
        EXPECT_EQ(int(Open()->Values().viewMode), c.viewMode) << c.line;
    }
}

TEST_F(Store, BooleansReadAnyNumberAndWriteOneOrZero) {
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
    const settings::StringList titles = {"My \"best\" site", "", " spaced ", "a,b", "tab\there", "$HOME",
                                    "back\\slash", wxString(10000, 'x'), "\\\"", "a b\\"};
    const settings::StringList urls = {"http://a/?x=1,2", "about:blank", "file:///tmp/a b.html", "", "x", "y", "z",
                                  "=;#[]", "\\\"x\\\"", "end \\"};
    {
        auto reg = Open();
        testlists::SetSites(reg->Values(), titles, urls);
        reg->Close();
    }
    auto again = Open();
    EXPECT_EQ(testlists::Titles(again->Values()), titles);
    EXPECT_EQ(testlists::Urls(again->Values()), urls);
    // Written as a person writes them: the comma text as it is, only the
    // backslashes doubled.
    const std::string text = ReadFile(file);
    EXPECT_NE(text.find(R"(Titles="My ""best"" site",," spaced ","a,b","tab)" "\t" R"(here",$HOME,back\\slash,)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(R"(,"\\""","a b\\"
Urls="http://a/?x=1,2",)"),
              std::string::npos)
        << text;
}

// Files as the earlier version wrote them, through wxFileConfig, which put a
// second layer of quotes and backslashes on a value that began with a quote.
const struct EarlierFile {
    const char* what;
    const char* bytes;
    settings::StringList titles, urls;
} kEarlierFiles[] = {
    {"lists that begin with a quoted entry", R"old([Settings]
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
[Sites]
Titles="\"\"\"My site\"\"\",\"a,b\",\" lead\",\"trail \",back\\slash,\"Grüße ☃\",,\"say \"\"hi\"\"\",\"tab\there\",C:\\dir\\,end\\"
Urls="\"http://a/?x=1,2\",,\"file:///tmp/a b.html\",about:blank,x\\y,http://bücher.example/é,\"\"\"q\"\"\",\" \",\"line\nbreak\",\"cr\rx\",\\\\server\\share"
)old",
     {"\"My site\"", "a,b", " lead", "trail ", "back\\slash", wxString::FromUTF8("Grüße ☃"), "", "say \"hi\"",
      "tab\there", "C:\\dir\\", "end\\"},
     {"http://a/?x=1,2", "", "file:///tmp/a b.html", "about:blank", "x\\y", wxString::FromUTF8("http://bücher.example/é"),
      "\"q\"", " ", "line\nbreak", "cr\rx", "\\\\server\\share"}},
    {"lists that begin with a plain entry", R"old([Settings]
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
[Sites]
Titles=Plain,"tab\there",back\\slash,"say ""hi""","trail ",Grüße,
Urls=about:blank,"line\nbreak",x\\y,"a,b","cr\rx",\\\\srv\\s,
)old",
     {"Plain", "tab\there", "back\\slash", "say \"hi\"", "trail ", wxString::FromUTF8("Grüße"), ""},
     {"about:blank", "line\nbreak", "x\\y", "a,b", "cr\rx", "\\\\srv\\s", ""}},
};

TEST_F(Store, FilesOfTheEarlierVersionReadTheSameAndAreWrittenAsPeopleWriteThem) {
    for (const auto& c : kEarlierFiles) {
        Seed(c.bytes);
        const size_t mark = testlog::Mark();
        {
            auto reg = Open();
            EXPECT_EQ(testlists::Titles(reg->Values()), c.titles) << c.what;
            EXPECT_EQ(testlists::Urls(reg->Values()), c.urls) << c.what;
            reg->Close();
        }
        const std::string written = ReadFile(file);
        EXPECT_NE(written, c.bytes) << c.what;
        EXPECT_EQ(written.find("\\\""), std::string::npos) << c.what << "\n" << written;
        auto again = Open();
        EXPECT_EQ(testlists::Titles(again->Values()), c.titles) << c.what;
        EXPECT_EQ(testlists::Urls(again->Values()), c.urls) << c.what;
        EXPECT_EQ(int(again->Values().viewMode), 2) << c.what;
        EXPECT_EQ(again->Values().webProcessMemoryLimit, 1024) << c.what;
        EXPECT_TRUE(testlog::Since(mark).empty()) << c.what;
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
        EXPECT_EQ(testlists::Titles(Open()->Values()), c.titles) << c.lines;
    }
}

// What the key file cannot read is left out, and the file as it was is kept
// once as <file>.bad before it is replaced; all else reads whole.
TEST_F(Store, LinesTheKeyFileCannotReadAreLeftOutAndTheFileIsKeptAsBad) {
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::string text;
        int viewMode, progressBar;
        bool bad;
        std::vector<std::string> keptLines;  // in the file written afterwards
    } cases[] = {
        {"a value before any group", "ViewMode=4\n[Settings]\nProgressBar=1\n", 2, 1, true, {}},
        {"a line without =", "[Settings]\nViewMode 4\nProgressBar=1\n", 2, 1, true, {}},
        {"a value without a name", "[Settings]\n=4\nProgressBar=1\n", 2, 1, true, {}},
        {"an unreadable group heading and its values", "[Settings\nViewMode=4\n[Settings]\nProgressBar=1\n", 2, 1, true,
         {}},
        {"a group heading with more after it", "[Settings] x\nViewMode=4\n[Settings]\nProgressBar=1\n", 2, 1, true, {}},
        {"a NUL", "[Settings]\nView\0Mode=4\nProgressBar=1\n"s, 4, 1, true, {}},
        {"text that is not UTF-8", "[Settings]\nViewMode=4\nProgressBar=1\n[Sites]\nTitles=Gr\xfc\xdf" "e\n", 4, 1,
         true, {"Titles=Grüße"}},
        {"comments, blanks and spaces around =", "# mine\n\n[Settings]\n  ViewMode = 4\n# also mine\nProgressBar=1\n",
         4, 1, false, {"# mine", "# also mine"}},
        {"comments behind ;", "; mine\n[Settings]\nViewMode=4\n  ; also mine\nProgressBar=1\n", 4, 1, false,
         {"#; mine", "#  ; also mine"}},
        {"line ends of Windows and a byte order mark", "\xEF\xBB\xBF[Settings]\r\nViewMode=4\r\nProgressBar=1\r\n", 4,
         1, false, {}},
        {"a value given twice, the last counts", "[Settings]\nViewMode=3\nViewMode=4\n[Forms]\n[Settings]\nProgressBar=1\n",
         4, 1, false, {}},
        {"other groups and translations", "[Settings]\nViewMode=4\nProgressBar=1\n[Other]\nName[de]=Grüße\nName=x\n",
         4, 1, false, {"[Other]", "Name[de]=Grüße", "Name=x"}},
    };
    for (const auto& c : cases) {
        Seed(c.text);
        unlink((file + ".bad").c_str());
        const size_t mark = testlog::Mark();
        auto reg = Open();
        EXPECT_EQ(int(reg->Values().viewMode), c.viewMode) << c.what;
        EXPECT_EQ(int(reg->Values().progressBar), c.progressBar) << c.what;
        EXPECT_TRUE(reports.messages.empty()) << c.what;
        reg->Close();
        const std::string written = ReadFile(file);
        for (const auto& line : c.keptLines) EXPECT_NE(written.find(line + "\n"), std::string::npos) << c.what << ": " << line;
        const std::vector<std::string> badLine = {"The settings file " + file +
                                                  " held lines that could not be read; it is kept as it was in " + file +
                                                  ".bad."};
        if (c.bad) {
            EXPECT_EQ(ReadFile(file + ".bad"), c.text) << c.what;
            EXPECT_EQ(testlog::Since(mark), badLine) << c.what;
        } else {
            EXPECT_FALSE(wxFileName::FileExists(file + ".bad")) << c.what;
            EXPECT_TRUE(testlog::Since(mark).empty()) << c.what;
        }
        // What was written reads whole, with the same values.
        unlink((file + ".bad").c_str());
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
    for (const char* name : {"frm=Main", "frm[Main]", "frm\nMain", "frm\tMain", "#frmMain", " frmMain"}) {
        Seed("[Settings]\nViewMode=4\n");
        {
            auto reg = Open();
            FakeForm form;
            form.name = name;
            form.top = 77;
            reg->FormSave(form);
            FakeForm loaded;
            loaded.name = name;
            reg->FormLoad(loaded);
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
        EXPECT_NE(text.find("ShowSeconds=\n"), std::string::npos) << text;
    }
    // Short lists are completed, long ones cut, words and negative numbers emptied.
    Seed("[Sites]\nTitles=a,b,c\nUrls=x,y,z\nShowSeconds=5\nReloadSeconds=0,abc,-4,7\nZoom=,150,\n");
    auto reg = Open();
    EXPECT_EQ(testlists::ShowSeconds(reg->Values()), (settings::StringList{"5", "", ""}));
    EXPECT_EQ(testlists::ReloadSeconds(reg->Values()), (settings::StringList{"0", "", ""}));
    EXPECT_EQ(testlists::Zoom(reg->Values()), (settings::StringList{"", "150", ""}));
    reg->Values().sites.erase(reg->Values().sites.begin());
    reg->Values().sites.push_back({"d", "w", {}, {}, {}});
    EXPECT_EQ(testlists::Titles(reg->Values()), (settings::StringList{"b", "c", "d"}));
    EXPECT_EQ(testlists::Zoom(reg->Values()), (settings::StringList{"150", "", ""}));
    EXPECT_EQ(testlists::ShowSeconds(reg->Values()), (settings::StringList{"", "", ""}));
    reg->Values().pauseSeconds = 0;
    reg->Close();
    auto again = Open();
    EXPECT_EQ(testlists::Zoom(again->Values()), (settings::StringList{"150", "", ""}));
    EXPECT_EQ(testlists::ReloadSeconds(again->Values()), (settings::StringList{"", "", ""}));
    EXPECT_EQ(again->Values().pauseSeconds, 0);
}

TEST_F(Store, FormGeometryFollowsSizeableAndWindowState) {
    {
        auto reg = Open();
        FakeForm main;
        main.top = -40;
        main.left = -1200;
        reg->FormSave(main);
        FakeForm dialog;
        dialog.name = "frmSetup";
        dialog.sizeable = false;
        reg->FormSave(dialog);
        FakeForm maximised;
        maximised.name = "frmMax";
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
    loaded.top = loaded.left = loaded.width = loaded.height = 1;
    reg->FormLoad(loaded);
    EXPECT_EQ(loaded.top, -40);
    EXPECT_EQ(loaded.left, -1200);
    EXPECT_EQ(loaded.width, 300);
    FakeForm fixed;
    fixed.name = "frmSetup";
    fixed.sizeable = false;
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
    const std::string garbage = "\xff\xfe\x00junk\n[Settings\nViewMode=4\nViewMode=5\n[Settings]\n"s +
                                "ProgressBar=1\n=novalue\n[[[\n";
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
        titles += (i ? "," : "") + std::string("site") + std::to_string(i);
        urls += (i ? "," : "") + std::string("http://h/") + std::to_string(i);
    }
    Seed("[Sites]\n" + titles + "\n" + urls + "\n");
    auto reg = Open();
    EXPECT_EQ(int(reg->Values().sites.size()), 100000);
    EXPECT_EQ(testlists::Urls(reg->Values()).back(), "http://h/99999");
}

TEST_F(Store, AnUnreadableFileIsReportedAndNothingIsWritten) {
    // A folder where the file should be cannot be read as a file, even by root.
    mkdir((folder.path + "/Quillon").c_str(), 0700);
    mkdir(file.c_str(), 0700);
    auto reg = Open();
    ASSERT_EQ(reports.messages.size(), 1u);
    EXPECT_EQ(reports.messages[0], "Error reading settings file.");
    EXPECT_EQ(int(reg->Values().viewMode), 2);
    FakeForm form;
    reg->FormSave(form);
    reg->Close();
    EXPECT_EQ(FilesIn(Quillon()), std::vector<std::string>{"TabCarousel.conf"});
    EXPECT_TRUE(wxFileName::DirExists(file));
}

// Ways a write fails, for root as for anyone: each breaks things after the
// file was read and mends them when its guard goes.
struct Breakage {
    const char* what;
    std::function<std::shared_ptr<void>(const std::string& base, const std::string& folder,
                                        const std::string& file)> apply;
    int error;
    const char* oldFileAfter;  // where the old file is then, under the base folder
};

TEST(StoreFailure, AFailedWriteKeepsTheOldFileLeavesNoTemporaryFileAndRaisesTheError) {
    wxInitializer init;
    const Breakage cases[] = {
        {"a full disk",
         [](const std::string&, const std::string&, const std::string&) {
             return std::make_shared<FileSizeLimit>(16);
         },
         EFBIG, "Quillon/TabCarousel.conf"},
        {"the folder replaced by a file",
         [](const std::string& base, const std::string& folder, const std::string&) {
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
                 for (const std::string& path : {base, folder, file}) EXPECT_EQ(chown(path.c_str(), 65534, 65534), 0);
                 EXPECT_EQ(setegid(65534), 0);
                 EXPECT_EQ(seteuid(65534), 0);
             }
             chmod(folder.c_str(), 0500);
             return std::shared_ptr<void>(nullptr, [root, folder](void*) {
                 chmod(folder.c_str(), 0700);
                 if (root) {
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
        auto reg = std::make_unique<SettingsStore>(wxString::FromUTF8(file), reports.Reporter());
        reg->Values().viewMode = settings::TabView::FlatButtons;
        const size_t mark = testlog::Mark();
        wxString message;
        {
            auto guard = c.apply(base.path, folder, file);
            try {
                reg->Close();
            } catch (const desktop::UserError& e) {
                message = e.Message();
            }
        }
        const std::string expected = "Settings could not be saved to " + file + ": " + g_strerror(c.error) + ".";
        EXPECT_EQ(message.utf8_string(), expected) << c.what;
        EXPECT_EQ(testlog::Since(mark), std::vector<std::string>{expected}) << c.what;
        const std::string oldFile = base.path + "/" + c.oldFileAfter;
        EXPECT_EQ(ReadFile(oldFile), "[Settings]\nViewMode=4\n") << c.what;
        EXPECT_EQ(FilesIn(oldFile.substr(0, oldFile.rfind('/'))), std::vector<std::string>{"TabCarousel.conf"})
            << c.what;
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
    for (const auto& c : cases) {
        Seed(seeded);
        if (c.beforeStart) chmod(file.c_str(), c.mode);
        const size_t mark = testlog::Mark();
        auto reg = Open();
        EXPECT_EQ(testlists::Titles(reg->Values()), (settings::StringList{"One", "Two"}));
        if (!c.beforeStart) chmod(file.c_str(), c.mode);
        testlists::SetSites(reg->Values(), {"Changed"}, {"http://changed/"});
        FakeForm form;
        EXPECT_NO_THROW(reg->FormSave(form)) << std::oct << c.mode;
        EXPECT_NO_THROW(reg->Close()) << std::oct << c.mode;
        EXPECT_TRUE(reports.messages.empty()) << std::oct << c.mode;
        EXPECT_EQ(ReadFile(file), seeded) << std::oct << c.mode;
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(FilesIn(Quillon()), std::vector<std::string>{"TabCarousel.conf"}) << std::oct << c.mode;
        EXPECT_EQ(testlog::Since(mark), std::vector<std::string>{"The settings file " + file +
                                                              " is read-only; changes made in this run are not saved."})
            << std::oct << c.mode;
        chmod(file.c_str(), 0600);
    }
}

TEST_F(Store, AFileItsOwnerMayWriteIsWrittenWhateverElseItsModeSays) {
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
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
}

std::string LinkText(const std::string& path) {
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
        {"absolute link to another folder", {{"Quillon/TabCarousel.conf", "@/dotfiles/tabcarousel.conf"}},
         "dotfiles/tabcarousel.conf", true},
        {"relative link to another folder", {{"Quillon/TabCarousel.conf", "../dotfiles/tabcarousel.conf"}},
         "dotfiles/tabcarousel.conf", true},
        {"relative link in the same folder", {{"Quillon/TabCarousel.conf", "real.conf"}}, "Quillon/real.conf", true},
        {"a chain of links",
         {{"Quillon/TabCarousel.conf", "../links/first"}, {"links/first", "@/links/second"},
          {"links/second", "../dotfiles/deep/tabcarousel.conf"}},
         "dotfiles/deep/tabcarousel.conf", true},
        {"a link to a file not made yet", {{"Quillon/TabCarousel.conf", "../dotfiles/tabcarousel.conf"}},
         "dotfiles/tabcarousel.conf", false},
    };
    for (const auto& c : cases) {
        Folder base;
        for (const char* sub : {"/Quillon", "/dotfiles", "/dotfiles/deep", "/links"}) mkdir((base.path + sub).c_str(), 0700);
        const std::string target = base.path + "/" + c.target;
        if (c.targetExists) WriteFile(target, "[Settings]\nViewMode=4\n[Sites]\nTitles=One,Two\n");
        for (const auto& [link, text] : c.links) {
            const std::string held = text[0] == '@' ? base.path + text.substr(1) : text;
            ASSERT_EQ(symlink(held.c_str(), (base.path + "/" + link).c_str()), 0) << c.what;
        }
        const std::string linked = base.path + "/Quillon/TabCarousel.conf";
        const std::string linkText = LinkText(linked);
        {
            SettingsStore reg(wxString::FromUTF8(linked), reports.Reporter());
            EXPECT_EQ(int(reg.Values().viewMode), c.targetExists ? 4 : 2) << c.what;
            reg.Values().viewMode = settings::TabView::FlatButtons;
            FakeForm form;
            reg.FormSave(form);
            reg.Close();
        }
        EXPECT_TRUE(reports.messages.empty()) << c.what;
        EXPECT_EQ(LinkText(linked), linkText) << c.what;
        const std::string text = ReadFile(target);
        EXPECT_NE(text.find("ViewMode=1"), std::string::npos) << c.what << "\n" << text;
        EXPECT_NE(text.find("frmMainTop=10"), std::string::npos) << c.what << "\n" << text;
        if (c.targetExists) {
            EXPECT_NE(text.find("Titles=One,Two"), std::string::npos) << c.what << "\n" << text;
        }
        struct stat st {};
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << c.what;
        const std::string targetFolder = target.substr(0, target.rfind('/'));
        const std::string targetName = target.substr(target.rfind('/') + 1);
        for (const std::string& name : FilesIn(targetFolder)) {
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

    const std::string damaged = "[Settings\nViewMode=4\n[Settings]\nProgressBar=1\n";
    WriteFile(target, damaged);
    {
        SettingsStore reg(wxString::FromUTF8(linked), reports.Reporter());
        reg.Close();
    }
    EXPECT_EQ(LinkText(linked), "../dotfiles/tabcarousel.conf");
    EXPECT_EQ(ReadFile(target + ".bad"), damaged);
    EXPECT_NE(ReadFile(target).find("ProgressBar=1"), std::string::npos);
    EXPECT_EQ(FilesIn(base.path + "/Quillon"), std::vector<std::string>{"TabCarousel.conf"});

    // The lock is the mode of the file the link leads to.
    const std::string locked = ReadFile(target);
    chmod(target.c_str(), 0444);
    {
        SettingsStore reg(wxString::FromUTF8(linked), reports.Reporter());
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
    ASSERT_EQ(symlink("TabCarousel.conf", linked.c_str()), 0);  // itself
    {
        SettingsStore reg(wxString::FromUTF8(linked), reports.Reporter());
        EXPECT_NO_THROW(reg.Close());
    }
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
    EXPECT_EQ(FilesIn(Quillon()), (std::vector<std::string>{"TabCarousel.conf", "TabCarousel.conf.q7Zk2W"}));
}

TEST_F(Store, TwoCopiesEndingTogetherBothSaveOneWholeFile) {
    Seed(LargeSettings(4));
    for (int round = 0; round < 20; ++round) {
        auto first = Open();
        auto second = Open();
        first->Values().viewMode = settings::TabView::FlatButtons;
        second->Values().viewMode = settings::TabView::TabsBottom;
        std::atomic<int> waiting{2};
        std::exception_ptr failures[2];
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
                if (failure) std::rethrow_exception(failure);
            } catch (const desktop::UserError& e) {
                ADD_FAILURE() << "round " << round << ": " << e.Message();
            }
        }
        ASSERT_EQ(FilesIn(Quillon()), std::vector<std::string>{"TabCarousel.conf"}) << "round " << round;
        const std::string text = ReadFile(file);
        const bool one = text.find("ViewMode=1") != std::string::npos;
        const bool three = text.find("ViewMode=3") != std::string::npos;
        EXPECT_NE(one, three) << "round " << round;
        EXPECT_NE(text.find("Note399=" + std::string(2000, 'n') + "\n"), std::string::npos) << "round " << round;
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
    EXPECT_EQ(settings::SettingsStore::DefaultPath(), "/tmp/cfg/Quillon/ItsMine.conf");
    wxSetEnv("XDG_CONFIG_HOME", "relative");
    wxSetEnv("HOME", "/tmp/home");
    EXPECT_EQ(settings::SettingsStore::DefaultPath(), "/tmp/home/.config/Quillon/ItsMine.conf");
}

// What the per-site lists lose when they are aligned with the sites is said
// in the log, not dropped without a word.
TEST(SiteNumbers, WhatIsLeftOutIsSaid) {
    struct Case {
        settings::StringList numbers;
        size_t count;
        const char* said;
    } cases[] = {
        {{"30", "", "7"}, 3, ""},
        {{"30"}, 3, ""},
        {{"30", "abc", "", "3.5"}, 4,
         "Settings, [Sites] Zoom: Not a whole number, left empty: site 2 (\"abc\"), 4 (\"3.5\")."},
        {{"1", "2", "3", "4"}, 2, "Settings, [Sites] Zoom: 2 entries beyond the 2 sites left out: 3,4."},
        {{"x", "2", ""}, 1,
         "Settings, [Sites] Zoom: Not a whole number, left empty: site 1 (\"x\"). 2 entries beyond the 1 sites left out: 2,."},
    };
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
    auto written = [&](const std::string& name, const std::string& seed, auto change) {
        const std::string path = folder.path + "/" + name;
        if (!seed.empty()) WriteFile(path, ReadFile(fixtures + "/" + seed));
        SettingsStore store(wxString(path), nullptr);
        change(store.Values());
        store.Close();
        return ReadFile(path);
    };
    auto nothing = [](settings::Settings&) {};
    EXPECT_EQ(written("fresh.conf", "", nothing), ReadFile(fixtures + "/written-defaults.conf"));
    EXPECT_EQ(written("hand.conf", "hand-written.conf", nothing), ReadFile(fixtures + "/hand-written-saved.conf"));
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
        v.sites = {{"Sales, \"live\"", "http://127.0.0.1:8080/a?x=1,2", 30, {}, 150},
                   {wxString::FromUTF8("Grüße"), "file:///tmp/b c.html", {}, 0, {}},
                   {" spaced ", "about:blank", 5, {}, {}},
                   {"Last", "https://u:p@h/", {}, 600, 90}};
    });
    EXPECT_EQ(full, ReadFile(fixtures + "/written-full.conf"));
    // And each file read and written again stays as it is.
    for (const char* name : {"written-defaults.conf", "written-full.conf", "hand-written-saved.conf",
                             "hand-written-saved-earlier.conf"})
        EXPECT_EQ(written(std::string("again-") + name, name, nothing), ReadFile(fixtures + "/" + name)) << name;
}
