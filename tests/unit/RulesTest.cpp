// Captions by key state, progress percentage and hints, site naming, the
// automation timer's counting and the setup fingerprint.
#include "settings/SettingsStore.h"
#include "sites/SiteRules.h"
#include "ui/WindowTexts.h"
#include "desktop/Log.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

using sites::AutomationSettings;

TEST(ToolCaptions, ByKeyState) {
    using C = std::array<wxString, 6>;
    EXPECT_EQ(ui::ToolCaptions(false, false), (C{"Menu", "Back", "Forward", "Home", "Refresh", "Stop"}));
    EXPECT_EQ(ui::ToolCaptions(true, false),
              (C{"Menu", "Back", "Forward", "Home all   ", "Refresh all", "Stop all   "}));
    EXPECT_EQ(ui::ToolCaptions(false, true), (C{"&Menu", "&Back", "&Forward", "&Home", "&Refresh", "&Stop"}));
    EXPECT_EQ(ui::ToolCaptions(true, true),
              (C{"&Menu", "&Back", "&Forward", "&Home all   ", "&Refresh all", "&Stop all   "}));
}

TEST(Progress, PercentRoundsHalfToEvenAndCapsAt100) {
    struct Case {
        int progress, max, percent;
    } cases[] = {{1, 8, 12},    {3, 8, 38},    {1, 3, 33},  {2, 3, 67},  {150, 100, 100}, {100, 100, 100},
                 {-1, 100, -1}, {-1, 1000, 0}, {5, 200, 2}, {7, 200, 4}, {0, 10, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(ui::ProgressPercent(c.progress, c.max), c.percent) << c.progress << "/" << c.max;
    }
    EXPECT_EQ(ui::ProgressHint(1, 8), "Loading...  12%");
    EXPECT_EQ(ui::ProgressHint(-1, 100), "Loading...  -1%");
}

TEST(SiteNaming, OnlyAnExactNewTakesARealTitle) {
    struct Case {
        const char* site;
        const char* title;
        bool named;
    } cases[] = {
        {"New", "Dashboard", true},
        {"new", "Dashboard", false},
        {"New ", "Dashboard", false},
        {"Other", "Dashboard", false},
        {"New", "", false},
        {"New", "  \t\n ", false},
        {"New", "see http://x", false},
        {"New", "about:blank", false},
        {"New", "HTTP: upper", true},
        {"New", " padded ", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sites::ShouldNameSite(c.site, c.title), c.named) << c.site << " / " << c.title;
    }
}

TEST(TabHint, PiecesAndLineBreaks) {
    const wxString hint = ui::TabHint("Home", "http://h/", "Now", "http://n/");
    EXPECT_EQ(hint, "\n\rHome title: Home\n\r\n\rHome address: http://h/\n\r\n\rActual title: Now\n\r\n\r"
                    "Actual address: http://n/");
    EXPECT_EQ(ui::HintForScreen(hint),
              "\nHome title: Home\n\nHome address: http://h/\n\nActual title: Now\n\nActual address: http://n/");
}

TEST(TabCaption, ALongTitleIsCutToThirtyCharactersWithAnEllipsis) {
    const wxString ellipsis = wxString::FromUTF8("\xE2\x80\xA6");
    const std::pair<wxString, wxString> cases[] = {
        {"", ""},
        {"Lobby", "Lobby"},
        {wxString('a', 30), wxString('a', 30)},
        {wxString('a', 31), wxString('a', 29) + ellipsis},
        {wxString('x', 2000), wxString('x', 29) + ellipsis},
        {wxString::FromUTF8("\xE7\x9B\xA3\xE8\xA6\x96 ") + wxString('b', 40),
         wxString::FromUTF8("\xE7\x9B\xA3\xE8\xA6\x96 ") + wxString('b', 26) + ellipsis},
    };
    for (const auto& [title, caption] : cases) {
        EXPECT_EQ(ui::TabCaptionText(title), caption) << title.length();
        EXPECT_LE(ui::TabCaptionText(title).length(), ui::kTabCaptionLimit);
    }
}

TEST(AutomationCounting, ASiteInTroubleIsNotReloadedByTheTimerAndCountsAfreshAfter) {
    // Site 0 reloads every 2 s of its own, site 1 every 3 s with the
    // program; site 0 is in trouble from tick 3 to tick 7, site 1 throughout.
    const AutomationSettings settings{true, 3, false, 0};
    sites::SiteCounters counters;
    std::map<size_t, std::vector<int>> reloads;
    for (int tick = 1; tick <= 12; ++tick) {
        const std::vector<sites::SiteTiming> timing = {{-1, 2, tick >= 3 && tick <= 7}, {-1, -1, true}};
        for (size_t i : sites::CountSiteTick(counters, settings, timing, 0, false).reload) reloads[i].push_back(tick);
    }
    EXPECT_EQ(reloads[0], (std::vector<int>{2, 9, 11}));
    EXPECT_EQ(reloads.count(1), 0u);
}

namespace {
// Two sites without timing of their own, the first one shown.
const std::vector<sites::SiteTiming> kPlainSites(2);
}  // namespace

TEST(AutomationCounting, IntervalsAndOrder) {
    struct Case {
        const char* name;
        AutomationSettings settings;
        int ticks;
        std::vector<int> refreshTicks, cycleTicks;
    } cases[] = {
        {"refresh every 3", {true, 3, false, 10}, 9, {3, 6, 9}, {}},
        {"interval 1", {true, 1, false, 0}, 3, {1, 2, 3}, {}},
        {"interval 0", {false, 0, true, 0}, 3, {}, {1, 2, 3}},
        {"interval -5", {true, -5, true, -5}, 2, {1, 2}, {1, 2}},
        {"both every 2", {true, 2, true, 2}, 4, {2, 4}, {2, 4}},
    };
    for (const auto& c : cases) {
        sites::SiteCounters counters;
        std::vector<int> refreshed, cycled;
        for (int tick = 1; tick <= c.ticks; ++tick) {
            const auto due = sites::CountSiteTick(counters, c.settings, kPlainSites, 0, false);
            if (!due.reload.empty()) {
                EXPECT_EQ(due.reload, (std::vector<size_t>{0, 1})) << c.name;  // every site at once
                refreshed.push_back(tick);
            }
            if (due.cycle) cycled.push_back(tick);
        }
        EXPECT_EQ(refreshed, c.refreshTicks) << c.name;
        EXPECT_EQ(cycled, c.cycleTicks) << c.name;
    }
}

TEST(AutomationCounting, CountersKeepOrResetAsTheSettingsSay) {
    sites::SiteCounters counters;
    sites::CountSiteTick(counters, {true, 10, true, 10}, kPlainSites, 0, false);
    sites::CountSiteTick(counters, {true, 10, true, 10}, kPlainSites, 0, false);
    EXPECT_EQ(counters.sinceReload[0], 2);
    sites::CountSiteTick(counters, {false, 10, true, 10}, kPlainSites, 0, false);  // refresh off, cycle goes on
    EXPECT_EQ(counters.sinceReload[0], 0);
    EXPECT_EQ(counters.shownFor, 3);
    // Lowering the interval below the count reached acts on the next tick.
    EXPECT_TRUE(sites::CountSiteTick(counters, {false, 10, true, 2}, kPlainSites, 0, false).cycle);
    EXPECT_EQ(counters.shownFor, 0);
}

TEST(AutomationCounting, EachSiteKeepsItsOwnShowTimeAndReloadInterval) {
    // Site 0 shows 2 s and reloads every 3 s; site 1 the defaults (cycle 4 s,
    // refresh 5 s); site 2 is never reloaded by the timer.
    const std::vector<sites::SiteTiming> sites = {{2, 3}, {-1, -1}, {-1, 0}};
    const AutomationSettings settings{true, 5, true, 4};
    sites::SiteCounters counters;
    int current = 0;
    std::vector<std::pair<int, int>> shows;      // (tick, site shown from then on)
    std::map<size_t, std::vector<int>> reloads;  // site -> ticks
    for (int tick = 1; tick <= 12; ++tick) {
        const auto due = sites::CountSiteTick(counters, settings, sites, current, false);
        for (size_t i : due.reload) reloads[i].push_back(tick);
        if (due.cycle) {
            current = sites::NextSiteIndex(current, 3);
            shows.push_back({tick, current});
        }
    }
    EXPECT_EQ(shows, (std::vector<std::pair<int, int>>{{2, 1}, {6, 2}, {10, 0}, {12, 1}}));
    EXPECT_EQ(reloads[0], (std::vector<int>{3, 6, 9, 12}));
    EXPECT_EQ(reloads[1], (std::vector<int>{5, 10}));
    EXPECT_EQ(reloads.count(2), 0u);
    // Without "refresh all", only sites with an interval of their own reload.
    sites::SiteCounters own;
    std::vector<size_t> reloaded;
    for (int tick = 1; tick <= 3; ++tick) {
        for (size_t i : sites::CountSiteTick(own, {false, 5, false, 4}, sites, 0, false).reload) reloaded.push_back(i);
    }
    EXPECT_EQ(reloaded, (std::vector<size_t>{0}));
}

TEST(AutomationCounting, APauseHoldsTheShownSiteAndItsReloadButNotTheOthers) {
    const std::vector<sites::SiteTiming> sites(2);
    const AutomationSettings settings{true, 2, true, 2};
    sites::SiteCounters counters;
    std::vector<size_t> reloaded;
    for (int tick = 1; tick <= 4; ++tick) {
        const auto due = sites::CountSiteTick(counters, settings, sites, 0, true);
        EXPECT_FALSE(due.cycle) << tick;
        reloaded.insert(reloaded.end(), due.reload.begin(), due.reload.end());
    }
    EXPECT_EQ(reloaded, (std::vector<size_t>{1, 1}));
    // The shown site's reload came due during the pause: it is made at once after.
    const auto after = sites::CountSiteTick(counters, settings, sites, 0, false);
    EXPECT_EQ(after.reload, (std::vector<size_t>{0}));
    EXPECT_FALSE(after.cycle);  // the show time starts again from the end of the pause
    EXPECT_TRUE(sites::CountSiteTick(counters, settings, sites, 0, false).cycle);
}

TEST(AutomationCounting, SiteNumbersReadOnlyWholeNumbers) {
    const std::pair<const char*, int> cases[] = {{"", -1},    {" 15 ", 15},        {"0", 0},    {"abc", -1}, {"-3", -1},
                                                 {"1.5", -1}, {"99999999999", -1}, {"120", 120}};
    for (const auto& [text, value] : cases) EXPECT_EQ(settings::SiteNumber(text), value) << text;
}

TEST(Cycling, SkipsSitesInTroubleUnlessAllAre) {
    const std::vector<bool> troubled = {false, true, true, false};
    EXPECT_EQ(sites::NextSiteToShow(0, troubled, true), 3);
    EXPECT_EQ(sites::NextSiteToShow(0, troubled, false), 1);
    EXPECT_EQ(sites::NextSiteToShow(3, troubled, true), 0);
    // Every other site in trouble: the one that is fine stays in view
    // (five dashboards down must not alternate the sixth with an error page).
    EXPECT_EQ(sites::NextSiteToShow(0, {false, true, true}, true), 0);
    EXPECT_EQ(sites::NextSiteToShow(1, {true, true, true, true, true, false}, true), 5);
    EXPECT_EQ(sites::NextSiteToShow(5, {true, true, true, true, true, false}, true), 5);
    // Every site in trouble: cycling goes on as usual.
    EXPECT_EQ(sites::NextSiteToShow(0, {true, true}, true), 1);
    EXPECT_EQ(sites::NextSiteToShow(0, {false}, true), 0);
}

TEST(Cycling, PassesOverSitesOutsideTheirHours) {
    const struct {
        int current;
        std::vector<bool> troubled, inHours;
        bool skipTroubled;
        int next;
    } cases[] = {
        {0, {false, false, false}, {true, false, true}, true, 2},
        {2, {false, false, false}, {true, false, true}, true, 0},
        {0, {false, false, false, false}, {true, false, false, true}, false, 3},
        // The one shown left its hours: it gives way, even to a site in trouble.
        {1, {false, false, true}, {false, false, true}, true, 2},
        {1, {false, false, false}, {true, false, true}, true, 2},
        // No other site in its hours: the one shown stays.
        {0, {false, false, false}, {true, false, false}, true, 0},
        // In trouble among those in hours, as before.
        {0, {false, true, true, false}, {true, true, true, false}, true, 0},
        {0, {false, true, false}, {true, true, true}, true, 2},
        // None in its hours (the screen is dark): the one shown stays.
        {0, {false, false}, {false, false}, true, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sites::NextSiteToShow(c.current, c.troubled, c.skipTroubled, c.inHours), c.next)
            << "from " << c.current;
}

TEST(Cycling, WrapsAfterTheLastSite) {
    EXPECT_EQ(sites::NextSiteIndex(0, 3), 1);
    EXPECT_EQ(sites::NextSiteIndex(2, 3), 0);
    EXPECT_EQ(sites::NextSiteIndex(0, 1), 0);
}

TEST(NeedsRebuild, WhenSitesTheirOrderTheViewModeOrTheProcessGroupsChange) {
    settings::Settings base;
    base.sites = {{"t1", "u1", {}, {}, {}}, {"t2", "u2", {}, {}, {}}};
    auto changed = [&](auto change) {
        settings::Settings after = base;
        change(after);
        return sites::NeedsRebuild(base, after);
    };
    EXPECT_FALSE(changed([](settings::Settings&) {}));
    EXPECT_TRUE(changed([](settings::Settings& s) { std::swap(s.sites[0], s.sites[1]); }));
    EXPECT_TRUE(changed([](settings::Settings& s) { s.viewMode = settings::TabView::TabsBottom; }));
    EXPECT_TRUE(changed([](settings::Settings& s) { s.sites[1].title = "t2 "; }));
    EXPECT_TRUE(changed([](settings::Settings& s) { s.sites[0].address = "u3"; }));
    EXPECT_TRUE(changed([](settings::Settings& s) { s.sites.pop_back(); }));
    EXPECT_TRUE(changed([](settings::Settings& s) { s.sitesPerWebProcess = 4; }));
    // A zoom or a time of its own is applied to the running site.
    EXPECT_FALSE(changed([](settings::Settings& s) { s.sites[0].zoom = 150; }));
    EXPECT_FALSE(changed([](settings::Settings& s) { s.cycleInterval = 99; }));
}

TEST(AddressBox, TypedTextIsKeptAndCompletedWithAScheme) {
    struct Case {
        const char* typed;
        const char* loaded;
    } cases[] = {
        {"http://host/CaseTest.html?Token=AbC", "http://host/CaseTest.html?Token=AbC"},
        {"  https://Example.org/Path  ", "https://Example.org/Path"},
        {"example.org", "http://example.org"},
        {"127.0.0.1:8080/a.html", "http://127.0.0.1:8080/a.html"},
        {"localhost:8080/A", "http://localhost:8080/A"},
        {"about:blank", "about:blank"},
        {"data:text/html,<b>x</b>", "data:text/html,<b>x</b>"},
        {"file:///tmp/Page.html", "file:///tmp/Page.html"},
        {"/tmp/Page.html", "file:///tmp/Page.html"},
        {"ftp://host/", "ftp://host/"},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(sites::AddressToLoad(c.typed), c.loaded) << c.typed;
}

TEST(LogLines, AddressesLoseTheirUserAndPassword) {
    struct Case {
        const char* line;
        const char* logged;
    } cases[] = {
        {"Loaded http://user:secret@host/path", "Loaded http://host/path"},
        {"https://token@example.org:8443/a?b=c@d failed", "https://example.org:8443/a?b=c@d failed"},
        {"two: http://a:b@one/, ftp://c@two/", "two: http://one/, ftp://two/"},
        {"mail me at someone@example.org", "mail me at someone@example.org"},
        {"http://plain.example/@user", "http://plain.example/@user"},
        {"1x+y://u@h/", "1x+y://h/"},
        {"a://b:c://d@e/", "a://b:c://e/"},
        {"http://u:p@", "http://"},
        {"://u@h", "://u@h"},
        {"http://u p@h/", "http://u p@h/"},
    };
    for (const auto& c : cases) EXPECT_EQ(desktop::WithoutCredentials(c.line), c.logged) << c.line;
}

// A page sets its own address; a long run of letters before "@" once cost
// the log time growing with the square of its length (a minute for this one).
TEST(LogLines, ALongAddressIsCleanedInOnePass) {
    const wxString run(wxUniChar('a'), 300000);
    const wxString line = "The web process of http://u:p@h/?" + run + "@x ended";
    EXPECT_EQ(desktop::WithoutCredentials(line), "The web process of http://h/?" + run + "@x ended");
    EXPECT_EQ(desktop::WithoutCredentials(run + "@x"), run + "@x");
}

TEST(LogLines, PageTextsAreCappedWithAnEllipsis) {
    EXPECT_EQ(desktop::Capped("short", 10), "short");
    EXPECT_EQ(desktop::Capped("0123456789", 10), "0123456789");
    EXPECT_EQ(desktop::Capped("0123456789x", 10), wxString::FromUTF8("0123456789\xE2\x80\xA6"));
    EXPECT_EQ(desktop::Capped(wxString(wxUniChar('a'), 300000)).length(), desktop::kPageTextLimit + 1);
}

TEST(ProcessShareIndex, SitesGoIntoProcessesInOrderAndBeyondTheLimitShareInTurn) {
    struct Case {
        int site, perProcess, maxProcesses, expected;
    };
    const Case cases[] = {
        {0, 1, 64, -1}, {5, 1, 64, -1},  {63, 1, 64, -1},
        {64, 1, 64, 0}, {65, 1, 64, 1},  // one each, 64 at most
        {3, 1, 3, 0},   {7, 1, 3, 1},    {5, 1, 0, -1},
        {5, 0, 0, -1},  {5, -2, 0, -1},  // no limit; 0 or less: one each
        {0, 4, 64, -1}, {3, 4, 64, 0},   {4, 4, 64, -1},
        {7, 4, 64, 4},  {19, 20, 64, 0},  // groups of four, of twenty
        {8, 4, 2, 0},   {13, 4, 2, 4},   {12, 4, 2, 4},
        {6, 3, 2, 0},   {2, 3, 2, 0},  // groups beyond the limit
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sites::ProcessShareIndex(c.site, c.perProcess, c.maxProcesses), c.expected)
            << c.site << " " << c.perProcess << " " << c.maxProcesses;
    }
}
