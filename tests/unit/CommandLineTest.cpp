// The command line: what each argument list asks for, and the mistakes
// reported with exit code 2.
#include "kit/KitCommandLine.h"

#include <gtest/gtest.h>

#include <climits>

using kit::ParseCommandLine;
using kit::TCommandLine;
using platform::TRemoteVerb;
using TAction = kit::TCommandLine::TAction;
using Args = std::vector<std::string>;

namespace {

TCommandLine Parse(const Args& args) {
    return ParseCommandLine(args, "tabcarousel", "Tab Carousel 1.1.0.350");
}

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
    const Case cases[] = {
        {{}, false, false},
        {{"--fullscreen"}, true, false},
        {{"--verbose"}, false, true},
        {{"--verbose", "--fullscreen", "--"}, true, true},
        {{"--fullscreen", "--fullscreen"}, true, false},
    };
    for (const Case& c : cases) {
        const TCommandLine line = Parse(c.args);
        SCOPED_TRACE(Show(c.args));
        EXPECT_EQ(line.action, TAction::Run);
        EXPECT_EQ(line.fullScreen, c.fullScreen);
        EXPECT_EQ(line.verbose, c.verbose);
    }
}

TEST(CommandLine, HelpAndVersionPrintForStandardOutputAndExitZero) {
    const std::string usage = kit::CommandLineUsage("tabcarousel");
    struct Case {
        Args args;
        std::string output;
    };
    const Case cases[] = {
        {{"--help"}, usage},
        {{"--fullscreen", "--help"}, usage},
        {{"--version", "--help"}, usage},
        {{"--next", "--help"}, usage},
        {{"--version"}, "Tab Carousel 1.1.0.350\n"},
        {{"--verbose", "--version"}, "Tab Carousel 1.1.0.350\n"},
    };
    for (const Case& c : cases) {
        const TCommandLine line = Parse(c.args);
        SCOPED_TRACE(Show(c.args));
        EXPECT_EQ(line.action, TAction::Exit);
        EXPECT_EQ(line.exitCode, 0);
        EXPECT_EQ(line.output, c.output);
    }
    EXPECT_EQ(usage.rfind("Usage: tabcarousel ", 0), 0u);
    for (const char* option : {"--fullscreen", "--verbose", "--help", "--version", "--next", "--previous",
                               "--select N", "--reload N", "--reload-all", "--pause SECONDS", "--resume"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    EXPECT_NE(usage.find("numbered from 1"), std::string::npos);
}

TEST(CommandLine, CommandsForTheRunningCopyCountSitesFromZero) {
    struct Case {
        Args args;
        TRemoteVerb verb;
        int argument;
    };
    const Case cases[] = {
        {{"--next"}, TRemoteVerb::Next, 0},
        {{"--previous"}, TRemoteVerb::Previous, 0},
        {{"--select", "3"}, TRemoteVerb::Select, 2},
        {{"--select=3"}, TRemoteVerb::Select, 2},
        {{"--select", "1"}, TRemoteVerb::Select, 0},
        {{"--select", "007"}, TRemoteVerb::Select, 6},
        {{"--select", "2147483647"}, TRemoteVerb::Select, INT_MAX - 1},
        {{"--reload", "1"}, TRemoteVerb::Reload, 0},
        {{"--reload=12"}, TRemoteVerb::Reload, 11},
        {{"--reload-all"}, TRemoteVerb::ReloadAll, 0},
        {{"--pause", "90"}, TRemoteVerb::Pause, 90},
        {{"--pause=1"}, TRemoteVerb::Pause, 1},
        {{"--resume"}, TRemoteVerb::Resume, 0},
        {{"--verbose", "--next"}, TRemoteVerb::Next, 0},
        {{"--next", "--"}, TRemoteVerb::Next, 0},
    };
    for (const Case& c : cases) {
        const TCommandLine line = Parse(c.args);
        SCOPED_TRACE(Show(c.args));
        EXPECT_EQ(line.action, TAction::Send);
        EXPECT_EQ(line.command.verb, c.verb);
        EXPECT_EQ(line.command.argument, c.argument);
    }
}

TEST(CommandLine, MistakesGiveOneLineAndTheUsageForStandardErrorWithCodeTwo) {
    const std::string usage = kit::CommandLineUsage("tabcarousel");
    struct Case {
        Args args;
        std::string error;
    };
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
        const TCommandLine line = Parse(c.args);
        SCOPED_TRACE(Show(c.args));
        EXPECT_EQ(line.action, TAction::Exit);
        EXPECT_EQ(line.exitCode, kit::kCommandLineError);
        EXPECT_EQ(line.output, "tabcarousel: " + c.error + "\n" + usage);
    }
}

// ---------------------------------------------------------------------------
// --status, --status --json, --reload-settings

TEST(CommandLine, StatusReloadSettingsAndTheirMistakes) {
    const std::string usage = kit::CommandLineUsage("tabcarousel");
    struct Case {
        Args args;
        TAction action;
        bool json;
        std::string error;  // TAction::Exit
    };
    const Case cases[] = {
        {{"--status"}, TAction::Status, false, ""},
        {{"--status", "--json"}, TAction::Status, true, ""},
        {{"--json", "--status", "--verbose"}, TAction::Status, true, ""},
        {{"--reload-settings"}, TAction::Send, false, ""},
        {{"--json"}, TAction::Exit, false, "'--json' goes with '--status'"},
        {{"--next", "--json"}, TAction::Exit, false, "'--json' goes with '--status'"},
        {{"--status", "--next"}, TAction::Exit, false, "only one command at a time: '--status' and '--next'"},
        {{"--status", "--fullscreen"}, TAction::Exit, false,
         "'--fullscreen' is for starting the program, not with '--status'"},
        {{"--status=1"}, TAction::Exit, false, "option '--status' takes no value"},
        {{"--reload-settings", "--reload-all"}, TAction::Exit, false,
         "only one command at a time: '--reload-settings' and '--reload-all'"},
    };
    for (const Case& c : cases) {
        const TCommandLine line = Parse(c.args);
        SCOPED_TRACE(Show(c.args));
        EXPECT_EQ(line.action, c.action);
        if (c.action == TAction::Exit) {
            EXPECT_EQ(line.exitCode, kit::kCommandLineError);
            EXPECT_EQ(line.output, "tabcarousel: " + c.error + "\n" + usage);
        } else {
            EXPECT_EQ(line.json, c.json);
        }
        if (c.action == TAction::Send) {
            EXPECT_EQ(line.command.verb, TRemoteVerb::ReloadSettings);
        }
    }
    for (const char* option : {"--status", "--json", "--reload-settings"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

namespace {

const std::vector<platform::TRemoteSite> kSites = {
    {"News", "https://news.example/"}, {"Line\nbreak \"board\"", "http://board.example/"}, {"Weather", "file:///w"}};
const std::vector<platform::TRemoteSiteDetails> kDetails = {
    {platform::TRemoteSiteState::Loaded, 1700000000, 0, 0, ""},
    {platform::TRemoteSiteState::WaitingToRetry, 0, 4, 1700000300, "unreachable: Connection refused"},
    {platform::TRemoteSiteState::Crashed, 1700000100, 2, 1700000160, "crashed"}};

// Times in the status are local: the tests read them in UTC.
class StatusText : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = getenv("TZ");
        m_saved = tz ? tz : "";
        m_had = tz != nullptr;
        setenv("TZ", "UTC", 1);
        tzset();
    }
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
    EXPECT_EQ(kit::StatusText(kSites, kDetails, false),
              "1. News: loaded; last good load 2023-11-14 22:13:20; next try none; last failure none\n"
              "2. Line break \"board\": waiting to retry; last good load none; next try 2023-11-14 22:18:20; "
              "last failure unreachable: Connection refused\n"
              "3. Weather: crashed; last good load 2023-11-14 22:15:00; next try 2023-11-14 22:16:00; "
              "last failure crashed\n");
    EXPECT_EQ(kit::StatusText({}, {}, false), "No sites.\n");
}

TEST_F(StatusText, AsJsonTheSameReadsBackAsJson) {
    const std::string json = kit::StatusText(kSites, kDetails, true);
    EXPECT_EQ(json,
              "[{\"site\":1,\"title\":\"News\",\"address\":\"https://news.example/\",\"state\":\"loaded\","
              "\"lastGoodLoad\":1700000000,\"failures\":0,\"nextTry\":null,\"lastFailure\":null},"
              "{\"site\":2,\"title\":\"Line\\nbreak \\\"board\\\"\",\"address\":\"http://board.example/\","
              "\"state\":\"waiting to retry\",\"lastGoodLoad\":null,\"failures\":4,\"nextTry\":1700000300,"
              "\"lastFailure\":\"unreachable: Connection refused\"},"
              "{\"site\":3,\"title\":\"Weather\",\"address\":\"file:///w\",\"state\":\"crashed\","
              "\"lastGoodLoad\":1700000100,\"failures\":2,\"nextTry\":1700000160,\"lastFailure\":\"crashed\"}]\n");
    EXPECT_EQ(kit::StatusText({}, {}, true), "[]\n");
}
