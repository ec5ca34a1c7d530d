// The command line: what each argument list asks for, and the mistakes
// reported with exit code 2.
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <climits>

using app::CommandLine;
using app::ParseCommandLine;
using desktop::RemoteVerb;
using Action = app::CommandLine::Action;
using Args = std::vector<std::string>;

namespace {

// The program name and version text are fixed here, so the expected strings below can spell them
// out: the name opens each error line, and the version text comes back with a newline added. The
// lists in the cases hold only what follows the program name.
CommandLine Parse(const Args& args) { return ParseCommandLine(args, "tabcarousel", "Tab Carousel 1.1.0.350"); }

// Brackets keep an empty argument or a stray space visible in a failure message: {"--pause", " 5"}
// reads [--pause][ 5], and {""} reads [] while an empty list reads as nothing.
std::string Show(const Args& args) {
    std::string text;
    for (const std::string& arg : args) text += "[" + arg + "]";
    return text;
}

}  // namespace

TEST(CommandLine, StartsTheProgramWithItsOptions) {
    struct Case {
        Args args;
        bool fullScreen;
        bool verbose;
    };
    // The two options are independent, may come in either order, and may be repeated without
    // becoming an error. A closing "--" with nothing after it changes nothing.
    const Case cases[] = {
        {{}, false, false},
        {{"--fullscreen"}, true, false},
        {{"--verbose"}, false, true},
        {{"--verbose", "--fullscreen", "--"}, true, true},
        {{"--fullscreen", "--fullscreen"}, true, false},
    };
    for (const Case& c : cases) {
        const CommandLine line = Parse(c.args);
        // The checks below print only the two values they compare, so the trace adds the argument
        // list to any failure until this pass of the loop ends.
        SCOPED_TRACE(Show(c.args));
        EXPECT_EQ(line.action, Action::Run);
        EXPECT_EQ(line.fullScreen, c.fullScreen);
        EXPECT_EQ(line.verbose, c.verbose);
    }
}

TEST(CommandLine, HelpAndVersionPrintForStandardOutputAndExitZero) {
    const std::string usage = app::CommandLineUsage("tabcarousel");
    struct Case {
        Args args;
        std::string output;
    };
    // Help wins over the version and over a command, whichever comes first here: "--next --help"
    // prints the usage and exits with 0 instead of sending Next. An ordinary starting option in
    // front does not get in the way of either.
    const Case cases[] = {
        {{"--help"}, usage},
        {{"--fullscreen", "--help"}, usage},
        {{"--version", "--help"}, usage},
        {{"--next", "--help"}, usage},
        {{"--version"}, "Tab Carousel 1.1.0.350\n"},
        {{"--verbose", "--version"}, "Tab Carousel 1.1.0.350\n"},
    };
    for (const Case& c : cases) {
        const CommandLine line = Parse(c.args);
        SCOPED_TRACE(Show(c.args));
        EXPECT_EQ(line.action, Action::Exit);
        EXPECT_EQ(line.exitCode, 0);
        EXPECT_EQ(line.output, c.output);
    }
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the usage begins with this text. The cases above compare the output with the usage as a
    // whole and would pass whatever it said; its wording is checked from here on.
    EXPECT_EQ(usage.rfind("Usage: tabcarousel ", 0), 0u);
    // Options that take a value are looked up together with its placeholder, so the usage has to
    // show both the option and what it expects.
    for (const char* option : {"--fullscreen", "--verbose", "--help", "--version", "--next", "--previous", "--select N",
                               "--reload N", "--reload-all", "--pause SECONDS", "--resume"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    EXPECT_NE(usage.find("numbered from 1"), std::string::npos);
}

TEST(CommandLine, CommandsForTheRunningCopyCountSitesFromZero) {
    struct Case {
        Args args;
        RemoteVerb verb;
        int argument;
    };
    // A site number is one less in the command than on the command line, so "--select 3" gives 2
    // and "--select 007" gives 6. Seconds pass through unchanged: "--pause 90" stays 90. The
    // largest number taken is INT_MAX, 2147483647, which becomes INT_MAX - 1; one more is refused
    // in the next test.
    const Case cases[] = {
        {{"--next"}, RemoteVerb::Next, 0},
        {{"--previous"}, RemoteVerb::Previous, 0},
        {{"--select", "3"}, RemoteVerb::Select, 2},
        {{"--select=3"}, RemoteVerb::Select, 2},
        {{"--select", "1"}, RemoteVerb::Select, 0},
        {{"--select", "007"}, RemoteVerb::Select, 6},
        {{"--select", "2147483647"}, RemoteVerb::Select, INT_MAX - 1},
        {{"--reload", "1"}, RemoteVerb::Reload, 0},
        {{"--reload=12"}, RemoteVerb::Reload, 11},
        {{"--reload-all"}, RemoteVerb::ReloadAll, 0},
        {{"--pause", "90"}, RemoteVerb::Pause, 90},
        {{"--pause=1"}, RemoteVerb::Pause, 1},
        {{"--resume"}, RemoteVerb::Resume, 0},
        {{"--verbose", "--next"}, RemoteVerb::Next, 0},
        {{"--next", "--"}, RemoteVerb::Next, 0},
    };
    for (const Case& c : cases) {
        const CommandLine line = Parse(c.args);
        SCOPED_TRACE(Show(c.args));
        EXPECT_EQ(line.action, Action::Send);
        EXPECT_EQ(line.command.verb, c.verb);
        // Commands without a value are expected to carry 0, the same number that stands for the
        // first site after Select or Reload. The argument therefore has a meaning only together
        // with the verb checked above.
        EXPECT_EQ(line.command.argument, c.argument);
    }
}

TEST(CommandLine, MistakesGiveOneLineAndTheUsageForStandardErrorWithCodeTwo) {
    const std::string usage = app::CommandLineUsage("tabcarousel");
    struct Case {
        Args args;
        std::string error;
    };
    // An option that needs a value takes the next argument whatever it looks like, so "--select
    // --next" complains of '--next' as a number, while "--select" at the end complains of a
    // missing value. An unknown option is named without what follows its "=": "--sel=2" gives
    // '--sel'. A lone "-" counts as an argument, not an option, and so does everything after "--".
    // An unknown option ahead of "--help" still gives the error.
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--bogus", "--help"}, "unknown option '--bogus'"},
        {{"-h"}, "unknown option '-h'"},
        {{"--Next"}, "unknown option '--Next'"},
        {{"--sel=2"}, "unknown option '--sel'"},
        {{"--="}, "unknown option '--'"},
        {{"news"}, "unexpected argument 'news'"},
        {{"-"}, "unexpected argument '-'"},
        {{""}, "unexpected argument ''"},
        {{"--", "--next"}, "unexpected argument '--next'"},
        {{"--fullscreen", "https://example.com/"}, "unexpected argument 'https://example.com/'"},
        {{"--next", "--previous"}, "only one command at a time: '--next' and '--previous'"},
        {{"--select", "1", "--select", "2"}, "only one command at a time: '--select' and '--select'"},
        {{"--select"}, "option '--select' needs a value (N)"},
        {{"--pause"}, "option '--pause' needs a value (SECONDS)"},
        {{"--select="}, "option '--select' needs a site number from 1, not ''"},
        {{"--select", "0"}, "option '--select' needs a site number from 1, not '0'"},
        {{"--select", "-1"}, "option '--select' needs a site number from 1, not '-1'"},
        {{"--select", "+3"}, "option '--select' needs a site number from 1, not '+3'"},
        {{"--reload", "two"}, "option '--reload' needs a site number from 1, not 'two'"},
        {{"--reload", "2147483648"}, "option '--reload' needs a site number from 1, not '2147483648'"},
        {{"--select", "--next"}, "option '--select' needs a site number from 1, not '--next'"},
        {{"--pause", "0"}, "option '--pause' needs a number of seconds from 1, not '0'"},
        {{"--pause", "1.5"}, "option '--pause' needs a number of seconds from 1, not '1.5'"},
        {{"--pause", " 5"}, "option '--pause' needs a number of seconds from 1, not ' 5'"},
        {{"--next=1"}, "option '--next' takes no value"},
        {{"--help=yes"}, "option '--help' takes no value"},
        {{"--fullscreen", "--next"}, "'--fullscreen' is for starting the program, not with '--next'"},
    };
    for (const Case& c : cases) {
        const CommandLine line = Parse(c.args);
        SCOPED_TRACE(Show(c.args));
        EXPECT_EQ(line.action, Action::Exit);
        EXPECT_EQ(line.exitCode, app::kCommandLineError);
        // The whole output is compared, so a second message, a missing newline or text after the
        // usage would fail as well as a wrong word.
        EXPECT_EQ(line.output, "tabcarousel: " + c.error + "\n" + usage);
    }
}

// ---------------------------------------------------------------------------
// --status, --status --json, --reload-settings

TEST(CommandLine, StatusReloadSettingsAndTheirMistakes) {
    const std::string usage = app::CommandLineUsage("tabcarousel");
    struct Case {
        Args args;
        Action action;
        // Compared only where the list is accepted; for Action::Exit the value in the table is a
        // filler.
        bool json;
        std::string error;  // Action::Exit
    };
    // "--json" only qualifies "--status" and may stand before or after it; alone or beside another
    // command it is a mistake. "--verbose" is accepted next to a command, whereas "--fullscreen"
    // is refused there.
    const Case cases[] = {
        {{"--status"}, Action::Status, false, ""},
        {{"--status", "--json"}, Action::Status, true, ""},
        {{"--json", "--status", "--verbose"}, Action::Status, true, ""},
        {{"--reload-settings"}, Action::Send, false, ""},
        {{"--json"}, Action::Exit, false, "'--json' goes with '--status'"},
        {{"--next", "--json"}, Action::Exit, false, "'--json' goes with '--status'"},
        {{"--status", "--next"}, Action::Exit, false, "only one command at a time: '--status' and '--next'"},
        {{"--status", "--fullscreen"},
         Action::Exit,
         false,
         "'--fullscreen' is for starting the program, not with '--status'"},
        {{"--status=1"}, Action::Exit, false, "option '--status' takes no value"},
        {{"--reload-settings", "--reload-all"},
         Action::Exit,
         false,
         "only one command at a time: '--reload-settings' and '--reload-all'"},
    };
    for (const Case& c : cases) {
        const CommandLine line = Parse(c.args);
        SCOPED_TRACE(Show(c.args));
        EXPECT_EQ(line.action, c.action);
        if (c.action == Action::Exit) {
            EXPECT_EQ(line.exitCode, app::kCommandLineError);
            EXPECT_EQ(line.output, "tabcarousel: " + c.error + "\n" + usage);
        } else {
            EXPECT_EQ(line.json, c.json);
        }
        // The table has no column for the verb because "--reload-settings" is its only case that
        // sends. A case added here that sends something else needs such a column.
        if (c.action == Action::Send) {
            EXPECT_EQ(line.command.verb, RemoteVerb::ReloadSettings);
        }
    }
    for (const char* option : {"--status", "--json", "--reload-settings"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

TEST(CommandLine, ScreenshotTakesAFileAndAScreenFromOne) {
    const std::string usage = app::CommandLineUsage("tabcarousel");
    struct Case {
        Args args;
        std::string file;  // empty: refused with `error`
        int screen;        // from 1; 0: none named (screen 1)
        std::string error;
    };
    // Screen numbers stay counted from 1, unlike site numbers: "--screen 2" arrives as 2, which
    // leaves 0 free to mean that none was named. A number too large for an int, such as
    // 99999999999, is refused in the same words as one that is not a number. A file name may hold
    // spaces and is kept as given.
    const Case cases[] = {
        {{"--screenshot", "shot.png"}, "shot.png", 0, ""},
        {{"--screenshot=/tmp/a b.png", "--screen", "2"}, "/tmp/a b.png", 2, ""},
        {{"--screen=3", "--screenshot", "x.png", "--verbose"}, "x.png", 3, ""},
        {{"--screenshot"}, "", 0, "option '--screenshot' needs a value (FILE)"},
        {{"--screenshot="}, "", 0, "option '--screenshot' needs a file name"},
        {{"--screen", "2"},
         "",
         0,
         "'--screen' goes with '--screenshot', '--next', '--previous', '--select', '--reload', '--pause', '--resume' "
         "or '--fullscreen'"},
        {{"--screenshot", "x.png", "--screen", "0"}, "", 0, "option '--screen' needs a screen number from 1, not '0'"},
        {{"--screenshot", "x.png", "--screen", "-1"},
         "",
         0,
         "option '--screen' needs a screen number from 1, not '-1'"},
        {{"--screenshot", "x.png", "--screen", "two"},
         "",
         0,
         "option '--screen' needs a screen number from 1, not 'two'"},
        {{"--screenshot", "x.png", "--screen", "99999999999"},
         "",
         0,
         "option '--screen' needs a screen number from 1, not '99999999999'"},
        {{"--screenshot", "x.png", "--next"}, "", 0, "only one command at a time: '--screenshot' and '--next'"},
        {{"--status", "--screenshot", "x.png"}, "", 0, "only one command at a time: '--status' and '--screenshot'"},
        {{"--screenshot", "x.png", "--fullscreen"},
         "",
         0,
         "'--fullscreen' is for starting the program, not with '--screenshot'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(c.args));
        const CommandLine line = Parse(c.args);
        // An empty file name marks a refused list, which works because the parser is expected to
        // refuse an empty name itself. The fields read further down mean nothing in that case,
        // hence the early continue.
        if (c.file.empty()) {
            EXPECT_EQ(line.action, Action::Exit);
            EXPECT_EQ(line.output, "tabcarousel: " + c.error + "\n" + usage);
            continue;
        }
        EXPECT_EQ(line.action, Action::Screenshot);
        EXPECT_EQ(line.screenshotFile, c.file);
        // The screen travels inside the command even though the action is Screenshot and not Send.
        EXPECT_EQ(line.command.screen, c.screen);
    }
}

namespace {

// The second title holds a line break and quotation marks, to show how each form of the status
// copes with them: the text turns the break into a space, and the JSON escapes both.
const std::vector<desktop::RemoteSite> kSites = {
    {"News", "https://news.example/"}, {"Line\nbreak \"board\"", "http://board.example/"}, {"Weather", "file:///w"}};
// Entries pair with kSites by position, so both lists must keep the same length and order. A time
// of 0 means there is none, and the text and the JSON each have their own word for that. The times
// lie 60 to 300 seconds apart, so a mix-up between two of them shows in the expected output.
const std::vector<desktop::RemoteSiteDetails> kDetails = {
    {"loaded", 1700000000, 0, 0, "", ""},
    {"waiting to retry", 0, 4, 1700000300, "unreachable: Connection refused", ""},
    {"crashed", 1700000100, 2, 1700000160, "crashed", ""}};

// Times in the status are local: the tests read them in UTC.
class StatusText : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = getenv("TZ");
        // The value is copied before TZ is set, since the pointer from getenv may no longer hold
        // the old value afterwards.
        m_saved = tz ? tz : "";
        // An unset TZ and an empty one are different settings to the C library, so the string
        // alone could not tell TearDown which to restore.
        m_had = tz != nullptr;
        setenv("TZ", "UTC", 1);
        // The C library keeps the zone it last read; this makes it look at TZ again, here and
        // after the old value is put back.
        tzset();
    }
    // Runs after a failed test too, so the tests that follow in the same process get the zone they
    // started with.
    void TearDown() override {
        if (m_had) setenv("TZ", m_saved.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::string m_saved;
    bool m_had = false;
};

}  // namespace

TEST_F(StatusText, OneLinePerSite) {
    // Time 1700000000 is 22:13:20 in UTC, and the retry 300 seconds later reads 22:18:20. The
    // count of failures does not appear in this form, only in the JSON.
    EXPECT_EQ(app::StatusText(kSites, kDetails, false),
              "1. News: loaded; last good load 2023-11-14 22:13:20; next try none; last failure none\n"
              "2. Line break \"board\": waiting to retry; last good load none; next try 2023-11-14 22:18:20; "
              "last failure unreachable: Connection refused\n"
              "3. Weather: crashed; last good load 2023-11-14 22:15:00; next try 2023-11-14 22:16:00; "
              "last failure crashed\n");
    // An empty list still gives a line to read. The fourth argument, when false, adds the line
    // about the screen being off; leaving it out gives no such line.
    EXPECT_EQ(app::StatusText({}, {}, false), "No sites.\n");
    EXPECT_EQ(app::StatusText({}, {}, false, false), "No sites.\nScreen: off (scheduled).\n");
}

TEST_F(StatusText, AsJsonTheSameReadsBackAsJson) {
    const std::string json = app::StatusText(kSites, kDetails, true);
    // Times stay in seconds here, so the zone does not matter to them. A missing time or an empty
    // failure becomes null, while a failure count of 0 stays a number. Comparing the whole string
    // also fixes the order of the keys and the absence of spaces.
    EXPECT_EQ(json,
              "[{\"site\":1,\"title\":\"News\",\"address\":\"https://news.example/\",\"state\":\"loaded\","
              "\"lastGoodLoad\":1700000000,\"failures\":0,\"nextTry\":null,\"lastFailure\":null},"
              "{\"site\":2,\"title\":\"Line\\nbreak \\\"board\\\"\",\"address\":\"http://board.example/\","
              "\"state\":\"waiting to retry\",\"lastGoodLoad\":null,\"failures\":4,\"nextTry\":1700000300,"
              "\"lastFailure\":\"unreachable: Connection refused\"},"
              "{\"site\":3,\"title\":\"Weather\",\"address\":\"file:///w\",\"state\":\"crashed\","
              "\"lastGoodLoad\":1700000100,\"failures\":2,\"nextTry\":1700000160,\"lastFailure\":\"crashed\"}]\n");
    EXPECT_EQ(app::StatusText({}, {}, true), "[]\n");
}

TEST(CommandLine, ScreenNamesTheScreenOfACommandAndCountsItsSitesFromZero) {
    struct Case {
        Args args;
        RemoteVerb verb;
        int argument;
        int screen;
    };
    // Two countings meet in one command: "--reload=4 --screen=2" gives argument 3, counted from 0,
    // and screen 2, counted from 1. Without "--screen" the screen is 0. "--fullscreen" alone
    // starts the program, but with a screen named it becomes a command to send.
    const Case cases[] = {
        {{"--next"}, RemoteVerb::Next, 0, 0},
        {{"--screen", "2", "--next"}, RemoteVerb::Next, 0, 2},
        {{"--screen=3", "--previous"}, RemoteVerb::Previous, 0, 3},
        {{"--screen", "2", "--select", "1"}, RemoteVerb::Select, 0, 2},
        {{"--reload=4", "--screen=2"}, RemoteVerb::Reload, 3, 2},
        {{"--screen", "1", "--pause", "30"}, RemoteVerb::Pause, 30, 1},
        {{"--screen", "2", "--resume"}, RemoteVerb::Resume, 0, 2},
        // For the running copy: that screen fills its monitor.
        {{"--screen", "2", "--fullscreen"}, RemoteVerb::FullScreen, 0, 2},
    };
    for (const Case& c : cases) {
        const CommandLine line = Parse(c.args);
        SCOPED_TRACE(Show(c.args));
        // The output is added to the message because an unexpected refusal explains itself there.
        EXPECT_EQ(line.action, Action::Send) << line.output;
        EXPECT_EQ(line.command.verb, c.verb);
        EXPECT_EQ(line.command.argument, c.argument);
        EXPECT_EQ(line.command.screen, c.screen);
    }
    struct Mistake {
        Args args;
        std::string why;
    };
    // One sentence answers both "--screen" on its own and "--screen" beside a command that does
    // not act on a single screen, such as "--reload-all" or "--status".
    const std::string goesWith = "'--screen' goes with '--screenshot', '--next', '--previous', '--select', "
                                 "'--reload', '--pause', '--resume' or '--fullscreen'";
    const Mistake mistakes[] = {
        {{"--screen", "0", "--next"}, "option '--screen' needs a screen number from 1, not '0'"},
        {{"--screen=", "--next"}, "option '--screen' needs a screen number from 1, not ''"},
        {{"--screen", "two", "--next"}, "option '--screen' needs a screen number from 1, not 'two'"},
        {{"--screen"}, "option '--screen' needs a value (N)"},
        {{"--screen", "2"}, goesWith},
        {{"--screen", "2", "--reload-all"}, goesWith},
        {{"--screen", "2", "--reload-settings"}, goesWith},
        {{"--screen", "2", "--status"}, goesWith},
    };
    for (const Mistake& m : mistakes) {
        const CommandLine line = Parse(m.args);
        SCOPED_TRACE(Show(m.args));
        EXPECT_EQ(line.action, Action::Exit);
        EXPECT_EQ(line.exitCode, app::kCommandLineError);
        // Only the first line is compared, up to its newline; the usage that follows a mistake is
        // checked in full by the tests above.
        EXPECT_EQ(line.output.substr(0, line.output.find('\n')), "tabcarousel: " + m.why);
    }
}

TEST_F(StatusText, AWallListsEachScreensMonitorAndSitesAndTheJsonNamesEachSitesScreen) {
    // Sites are listed by position from 0 and printed from 1, so {0, 1} reads "sites 1, 2". An
    // empty monitor name reads as waiting for its monitor.
    const std::vector<desktop::RemoteScreen> screens = {{"HDMI-1", {0, 1}, 0}, {"", {2}, 2}};
    // A copy takes the screen numbers, because the other tests share kDetails and expect it
    // without them.
    std::vector<desktop::RemoteSiteDetails> details = kDetails;
    details[0].screen = details[1].screen = 1;
    details[2].screen = 2;
    const std::string text = app::StatusText(kSites, details, false, true, screens);
    // Cutting at the first site's line leaves just the lines about the screens, which come before
    // the sites.
    EXPECT_EQ(text.substr(0, text.find("1. News")),
              "Screen 1 (HDMI-1): sites 1, 2\nScreen 2 (waiting for its monitor): sites 3\n");
    // A lone screen reads as it always did.
    EXPECT_EQ(app::StatusText(kSites, kDetails, false, true, {{"HDMI-1", {0, 1, 2}, 0}}),
              app::StatusText(kSites, kDetails, false));
    const std::string json = app::StatusText(kSites, details, true, true, screens);
    // The screen stands between the site number and the title, a key the JSON without a list of
    // screens does not have. Site numbers run on across screens: Weather is site 3 although it is
    // the first on screen 2.
    EXPECT_NE(json.find("{\"site\":1,\"screen\":1,\"title\":\"News\""), std::string::npos) << json;
    EXPECT_NE(json.find("{\"site\":3,\"screen\":2,\"title\":\"Weather\""), std::string::npos) << json;
}
