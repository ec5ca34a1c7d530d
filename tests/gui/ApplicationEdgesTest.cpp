// What the application does at the edges: a site that stays down, a title
// longer than a tab, a file it cannot use, settings that do not read whole.
#include "ApplicationFixture.h"
#include "GuiTest.h"
#include "app/Application.h"
#include "app/RemoteControl.h"
#include "common/SiteLists.h"
#include "desktop/Application.h"
#include "ui/HealthWindow.h"
#include "ui/MainWindow.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using apptest::Application;
using apptest::Sites;
using HealthEvent = web::Browser::HealthEvent;

// Site 0 fails at 0 s and after each try, and the waits double: 10, 20, then 40 s put the tries at
// 10, 30 and 70 s. The next wait of 80 s would end at 150 s, past the 120 s played here.
TEST_F(Application, ASiteInTroubleIsTriedOnItsBackOffWhateverItsReloadSecondsAndWhenItsHealthSays) {
    Start(Sites(2) + "ReloadSeconds=2,2\n");
    B(0).Health(HealthEvent::LoadFailed);  // down from the start, and down it stays
    std::vector<int64_t> tries, promised;  // when site 0 was tried, and when its health said it would be
    int64_t due = main->Sites().Health(0).ReloadDue();
    for (int second = 1; second <= 120; ++second) {
        now = int64_t(second) * 1000;
        // Emptied before each tick, so whatever is in it afterwards was done by this tick.
        B(0).calls.clear();
        main->Tick();
        if (B(0).calls.empty()) continue;
        EXPECT_EQ(B(0).calls, std::vector<wxString>{"Navigate http://host/0"}) << second;
        tries.push_back(now);
        // `due` was read before this tick, right after the last failure, so it is the promise made
        // in advance and not one adjusted to the try.
        promised.push_back(due);
        B(0).Health(HealthEvent::LoadFailed);
        due = main->Sites().Health(0).ReloadDue();
    }
    EXPECT_EQ(tries, (std::vector<int64_t>{10000, 30000, 70000}));
    EXPECT_EQ(promised, tries);
    EXPECT_EQ(B(1).Count("Reload"), 60);  // the site that is fine keeps its own interval
    // Back, it reloads every 2 s again, counted from its recovery.
    B(0).Health(HealthEvent::Loaded);
    B(0).calls.clear();
    // The clock stands still here: the reload interval counts ticks, so four of them at 2 s make
    // two reloads.
    for (int tick = 0; tick < 4; ++tick) main->Tick();
    EXPECT_EQ(B(0).Count("Reload"), 2);
}

TEST_F(Application, ALongPageTitleIsCutOnItsTabAndShownWholeInItsHintAndTheHealthWindow) {
    Start("[Sites]\nTitles=New,Short\nUrls=about:blank,http://host/1\n");
    const wxString title = "Quarterly " + wxString('x', 1986) + " end";  // 2,000 characters
    B(0).url = "http://page/";
    B(0).title = title;
    // A finished load makes a shown site still called "New" take over the page's title, which is
    // how the long one gets into the settings.
    B(0).Progress(100, 100);
    ASSERT_EQ(testlists::Titles(Reg())[0], title);
    // 10 + 19 characters and the ellipsis, given as its three UTF-8 bytes, make 30 in all.
    const wxString cut = "Quarterly " + wxString('x', 19) + wxString::FromUTF8("\xE2\x80\xA6");
    EXPECT_EQ(guitest::TabCaption(form->Tabs(), 0), cut);
    EXPECT_EQ(guitest::TabCaption(form->Tabs(), 1), "Short");
    guitest::Pump();
    const wxRect tab = form->Tabs().TabRect(0);
    ASSERT_FALSE(tab.IsEmpty());
    EXPECT_LT(tab.width, form->Tabs().GetSize().x / 3) << "one tab fills the strip";
    screen->OnTabMouseMove(tab.x + tab.width / 2, tab.y + tab.height / 2);
    EXPECT_TRUE(form->Tabs().Hint().Contains("Home title: " + title + "\n")) << form->Tabs().Hint().Left(80);
    EXPECT_TRUE(form->Tabs().Hint().Contains("Actual title: " + title + "\n"));
    main->OpenSiteHealth(*screen);
    auto* window = dynamic_cast<ui::HealthWindow*>(wxWindow::FindWindowByName("frmHealth"));
    // Null when no window has that name or it is of another type; the test stops here rather than
    // call through it.
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Cell(0, 0), title);
    // The button styles cut it alike.
    form->Tabs().SetStyle(ui::TabStyle::Buttons);
    ASSERT_EQ(guitest::TabButtons(form->Tabs()).size(), 2u);
    EXPECT_EQ(guitest::TabCaption(form->Tabs(), 0), cut);
}

namespace {

// The program's own log lines, kept; GLib's and GTK's go on as ever.
std::vector<std::string> g_logged;

// GLib hands a log entry over as key and value pairs. Only the two keys known to hold text are
// cast to strings, as other fields may hold anything. An entry without a domain leaves `domain`
// empty and is not kept.
GLogWriterOutput KeepLogLine(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
    std::string domain, message;
    for (gsize i = 0; i < count; ++i) {
        if (std::string(fields[i].key) == "GLIB_DOMAIN") domain = static_cast<const char*>(fields[i].value);
        if (std::string(fields[i].key) == "MESSAGE") message = static_cast<const char*>(fields[i].value);
    }
    if (domain == "tabcarousel") g_logged.push_back(message);
    return g_log_writer_default(level, fields, count, data);
}

// GLib takes a writer only once per process, so it is set while the globals are initialised,
// before a test runs. The comma gives the void call a value to initialise with; `g_logged`,
// defined above, is ready first.
const bool g_logKept = (g_log_set_writer_func(KeepLogLine, nullptr, nullptr), true);

// Counts whole lines that are equal, so a line with anything added does not count.
long Logged(const std::string& line) { return std::count(g_logged.begin(), g_logged.end(), line); }

}  // namespace

TEST_F(Application, WhatTheLogSaysOfAFileThatCannotBeUsedItSaysOnceInWholeSentences) {
    // An array and not a pointer to a literal, because mkdtemp writes the name it chose over the
    // X's.
    char pattern[] = "/tmp/tc-metrics-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    const std::string taken = folder + "/taken.prom";
    ASSERT_EQ(mkdir(taken.c_str(), 0700), 0);
    // The list is shared by every test in the program, so lines of earlier ones are dropped.
    g_logged.clear();
    Start("[Settings]\nMetricsFile=" + taken + "\n" + Sites(2));
    for (int tick = 0; tick < 31; ++tick) main->Tick();  // three writes
    EXPECT_EQ(Logged("The metrics file " + taken +
                     " could not be written: it is a folder, not a regular file, and is left as it is."),
              1);
    // A settings file changed on disk that does not read whole.
    std::ofstream(settingsPath) << "[Sites]\nTitles=Only\nUrls=http://only/\n[Sett";
    const std::string prefix = "The settings file " + settingsPath + " cannot be read: ";
    // The first line kept that starts with the prefix, or an empty string while there is none.
    const auto told = [&] {
        for (const std::string& line : g_logged)
            if (line.rfind(prefix, 0) == 0) return line;
        return std::string();
    };
    // Waits in steps of 100 up to 10000 without a tick: handling events alone has to bring the
    // changed file in.
    for (int waited = 0; told().empty() && waited < 10000; waited += 100) guitest::Pump(100);
    ASSERT_FALSE(told().empty());
    EXPECT_NE(told().find("is not a key-value pair"), std::string::npos) << told();
    // The closing sentence is 27 characters long with its leading full stop and space. The prefix
    // alone is longer, so the subtraction cannot go below zero.
    EXPECT_EQ(told().substr(told().size() - 27), ". The settings in use stay.") << told();
    for (const std::string& line : g_logged) {
        // Two full stops in a row would mean a reason with its own full stop was put into a
        // sentence that adds another.
        EXPECT_EQ(line.find(".."), std::string::npos) << line;
        EXPECT_EQ(line.find(": Metrics could not"), std::string::npos) << line;
    }
    EXPECT_EQ(testlists::Titles(Reg()), (settings::StringList{"Site0", "Site1"}));
    // rmdir removes only empty folders, so the inner one goes first.
    rmdir(taken.c_str());
    rmdir(folder.c_str());
}

TEST_F(Application, ReloadSettingsRefusesAFileThatDoesNotReadWholeAndSaysWhy) {
    Start(Sites(2));
    app::RemoteControl remote(*main);
    struct Case {
        const char* what;
        // A std::string, since a C string would end at the first NUL byte of the last case.
        std::string text;
        const char* why;
    };
    const std::string good = "[Sites]\nTitles=Only\nUrls=http://only/\n";
    // Each text starts with the complete `good`, which is accepted on its own at the end, so it is
    // the damaged tail that gets the file refused.
    const Case cases[] = {
        {"cut off in a group's name", good + "[Sett", "is not a key-value pair"},
        {"cut off in a line", good + "[Settings]\nTimerCycle", "is not a key-value pair"},
        {"NUL bytes where the rest was to come", good + std::string(8, '\0'), "it holds NUL bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The temporary stream closes at the end of the statement, so the text is in the file
        // before the reload reads it.
        std::ofstream(settingsPath, std::ios::binary) << c.text;
        try {
            remote.ReloadSettings();
            ADD_FAILURE() << "read";
        } catch (const desktop::UserError& error) {
            const std::string said = error.Message().utf8_string();
            EXPECT_EQ(said.rfind("The settings file " + settingsPath + " cannot be read: ", 0), 0u) << said;
            EXPECT_NE(said.find(c.why), std::string::npos) << said;
            EXPECT_EQ(said.substr(said.size() - 27), ". The settings in use stay.") << said;
        }
        // The readable part names a site "Only"; neither the settings nor the tabs may have taken
        // it over.
        EXPECT_EQ(testlists::Titles(Reg()), (settings::StringList{"Site0", "Site1"}));
        EXPECT_EQ(guitest::TabCaption(form->Tabs(), 0), "Site0");
    }
    // The same remote control takes a whole file after three refusals, so a refusal does not block
    // later reloads.
    std::ofstream(settingsPath) << good;
    EXPECT_NO_THROW(remote.ReloadSettings());
    EXPECT_EQ(testlists::Titles(Reg()), (settings::StringList{"Only"}));
}
