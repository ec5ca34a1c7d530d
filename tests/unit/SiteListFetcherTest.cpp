// The site list from an address, against a loopback server the test starts
// itself (libsoup's SoupServer on 127.0.0.1, a port of its own), plain and
// with a certificate made at test time, and against one that drips.
#include "common/LoopbackServers.h"
#include "common/MainLoop.h"
#include "common/TempFolder.h"
#include "sites/SiteHealth.h"
#include "settings/SiteListFetcher.h"
#include "sites/SiteHealth.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

#include <gio/gio.h>
#include <glib.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using settings::SiteListFetcher;
using testservers::Answer;
using testservers::DrippingServer;
using testservers::Server;

namespace {

// A temporary folder of this test's own, gone at the end of its scope.
struct Folder : testfolder::TempFolder {
    Folder() : TempFolder("tc-sitelist") {}
};

// A file that is missing or unreadable reads as "", the same as an empty one. The length is passed
// on so that zero bytes in the text do not cut it short.
std::string ReadFile(const std::string& path) {
    gchar* text = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &text, &length, nullptr)) return "";
    std::string result(text, length);
    g_free(text);
    return result;
}

const std::string kList = "[Sites]\nTitles=Lobby,Menu\nUrls=http://lobby.test/,http://menu.test/\n"
                          "[Settings]\nTimerCycleInterval=15\n";

// What a fetcher told.
struct Told {
    std::vector<std::string> lists;    // given, "(kept)" appended when from the kept copy
    std::vector<std::string> sources;  // the address each list was given from, for people
    std::vector<std::string> errors;
    std::vector<int64_t> waits;  // the plan's answer after each fetch: the wait before the next
};

// Without a plan of the test's own, the program's for a list that comes:
// every `seconds` (300).
std::unique_ptr<SiteListFetcher> MakeFetcher(const std::string& address, const std::string& cache, Told& told,
                                             const std::string& ca = "", SiteListFetcher::RetryPlan plan = nullptr) {
    // Seconds and the deadline keep the defaults of Options; a test that needs others builds its
    // fetcher itself.
    SiteListFetcher::Options options;
    options.address = address;
    options.cacheFile = cache;
    options.caFile = ca;
    // The plan copies the seconds, so it does not depend on options living on. It ignores the
    // outcome: a failed fetch also waits 300 * 1000 ms.
    if (!plan) plan = [seconds = options.seconds](bool, const std::string&) { return int64_t(seconds) * 1000; };
    // The callbacks hold told by reference, so it must outlive the fetcher. Assigning a new Told
    // to it empties the same object, and a fetcher from earlier in the test still writes there.
    return std::make_unique<SiteListFetcher>(
        options,
        [&told](const std::string& given, const std::string& source, bool fromCache) {
            told.lists.push_back(given + (fromCache ? "(kept)" : ""));
            told.sources.push_back(source);
        },
        [&told](const std::string& why) { told.errors.push_back(why); },
        [&told, plan](bool failed, const std::string& why) {
            // The answer is noted and the same value is handed to the fetcher, so waits shows what
            // the fetcher was really told.
            told.waits.push_back(plan(failed, why));
            return told.waits.back();
        });
}

// The fetcher hands on a list as ReadSiteList writes it out, not the raw body, so expected values
// take the same way. The body must be a valid list, or the check in here fails.
std::string Given(const std::string& body) {
    std::string given, error;
    EXPECT_TRUE(settings::ReadSiteList(body, &given, &error)) << error;
    return given;
}

class SiteList : public ::testing::Test {
protected:
    // Members are set up in order, and cache is built from folder.path, so folder has to stay
    // first. Being members, folder and told also outlive the fetchers a test body makes.
    Folder folder;
    // No test makes the folders between, so finding the kept copy here also shows that the fetcher
    // creates them.
    std::string cache = folder.path + "/cache/Quillon/TabCarousel/sites.conf";
    Told told;
};

}  // namespace

TEST(SiteListAnswer, GivesSitesAndSettingsButNeverWhereTheListComesFrom) {
    std::string given, error;
    // The input mixes what is kept with what must go: the three SitesUrl keys, unknown keys in
    // both groups and a whole group that is no part of a list.
    ASSERT_TRUE(settings::ReadSiteList("[Settings]\nSitesUrl=https://evil.test/\nSitesUrlSeconds=1\n"
                                       "SitesUrlCA=/tmp/evil.pem\nTimerCycleInterval=15\nNoSuchKey=1\n"
                                       "[Sites]\nTitles=A\nUrls=http://a.test/\nZoom=120\nColour=red\n"
                                       "[Forms]\nfrmMainTop=0\n",
                                       &given, &error));
    // The groups come out in a fixed order, [Sites] first, although the body had [Settings] first.
    EXPECT_EQ(given, "[Sites]\nTitles=A\nUrls=http://a.test/\nZoom=120\n\n[Settings]\nTimerCycleInterval=15\n");
}

TEST(SiteListAnswer, WhatIsNoSiteListIsRefusedWithItsReason) {
    struct Case {
        std::string body;
        std::string error;
    };
    // The picture bytes are given with their length, 16, since a plain literal would end at its
    // first zero byte. The last body has kSizeLimit letters plus 14 bytes of group, key and line
    // ends, so it is just over the limit.
    const Case cases[] = {
        {"<!DOCTYPE html>\n<html><body>Welcome</body></html>\n", "it is not a key file ("},
        {std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "it is not text"},
        {"[Sites]\nTitles=\xff\xfe\n", "it is not text"},
        {"[Settings]\nTimerCycleInterval=5\n", "it holds no [Sites] Urls"},
        {"", "it holds no [Sites] Urls"},
        {"[Sites]\nUrls=" + std::string(SiteListFetcher::kSizeLimit, 'a') + "\n", "larger than 1 MB"},
    };
    for (const Case& c : cases) {
        // The starting text is a marker: a refused body must leave the caller's string as it was,
        // not emptied or half filled.
        std::string given = "unchanged", error;
        EXPECT_FALSE(settings::ReadSiteList(c.body, &given, &error)) << c.error;
        // rfind with position 0 matches at the start alone, so this is a prefix check; after "("
        // come the parser's own words.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_EQ(given, "unchanged");
    }
}

TEST_F(SiteList, TheListArrivesAChangedAnswerIsGivenAndA304ChangesNothing) {
    Server server;
    std::string body = kList + "[Settings]\nSitesUrl=http://elsewhere.test/\n";
    std::string etag = "\"v1\"";
    // The lambda holds body and etag by reference, so changing them further down changes what the
    // server answers.
    server.answer = [&](const std::string& path) {
        if (path != "/lobby.conf") return Answer{404, "", {}, false};
        // The last entry belongs to the request being answered. The first request sends no tag, so
        // its entry is empty and it gets the full list.
        if (server.ifNoneMatch.back() == etag) return Answer{304, "", {}, false};
        return Answer{200, body, {{"ETag", etag}, {"Last-Modified", "Wed, 01 May 2024 10:00:00 GMT"}}, false};
    };
    auto fetcher = MakeFetcher(server.Url("/lobby.conf"), cache, told);
    fetcher->Start();
    ASSERT_TRUE(testloop::WaitFor([&] { return !told.lists.empty(); }));
    EXPECT_EQ(told.lists, std::vector<std::string>{Given(kList)});
    // The body kept on disk still has its SitesUrl line; it is dropped when the list is read, not
    // when it is stored.
    EXPECT_EQ(told.lists[0].find("SitesUrl"), std::string::npos);
    EXPECT_TRUE(told.errors.empty());
    EXPECT_EQ(server.ifNoneMatch, std::vector<std::string>{""});
    // Kept with its validators.
    EXPECT_EQ(ReadFile(cache), "# Site list from: " + server.Url("/lobby.conf") +
                                   "\n# ETag: \"v1\"\n"
                                   "# Last-Modified: Wed, 01 May 2024 10:00:00 GMT\n" +
                                   body);
    EXPECT_EQ(told.waits, std::vector<int64_t>{300 * 1000});
    EXPECT_EQ(told.sources, std::vector<std::string>{server.Url("/lobby.conf")});

    // Unchanged: the server answers 304, nothing is given again.
    fetcher->FetchNow();
    // A 304 leaves no new list or error to wait for, so the wait watches the server's count and
    // the end of the fetch instead.
    ASSERT_TRUE(testloop::WaitFor([&] { return server.paths.size() == 2 && !fetcher->Fetching(); }));
    EXPECT_EQ(server.ifNoneMatch.back(), "\"v1\"");
    EXPECT_EQ(server.ifModifiedSince.back(), "Wed, 01 May 2024 10:00:00 GMT");
    EXPECT_EQ(told.lists.size(), 1u);
    EXPECT_TRUE(told.errors.empty());

    // Changed: given at once.
    body = "[Sites]\nTitles=Lobby\nUrls=http://lobby.test/\n";
    // Body and tag must change together: with the old tag the server would answer 304 and the new
    // body would not be sent.
    etag = "\"v2\"";
    fetcher->FetchNow();
    ASSERT_TRUE(testloop::WaitFor([&] { return told.lists.size() == 2; }));
    EXPECT_EQ(told.lists[1], Given(body));
    EXPECT_TRUE(told.errors.empty());
}

TEST_F(SiteList, TheServerDownAtStartGivesTheKeptList) {
    {
        Server server;
        server.answer = [&](const std::string&) { return Answer{200, kList, {{"ETag", "\"v1\""}}, false}; };
        auto first = MakeFetcher(server.Url("/l.conf"), cache, told);
        first->Start();
        ASSERT_TRUE(testloop::WaitFor([&] { return !told.lists.empty(); }));
        // Forget what the first start told, so that the next checks see the second start alone.
        told = Told();
        // The next start, with the server gone: the same port refuses.
        const std::string address = server.Url("/l.conf");
        server.Stop();
        auto next = MakeFetcher(address, cache, told);
        // The kept list stands in for the missing answer, but the failure is still told: one list
        // and one error come from the same start.
        next->Start();
        ASSERT_TRUE(testloop::WaitFor([&] { return !told.lists.empty(); }));
        EXPECT_EQ(told.lists, std::vector<std::string>{Given(kList) + "(kept)"});
        ASSERT_EQ(told.errors.size(), 1u);
        EXPECT_EQ(told.errors[0].rfind("The site list from " + address + " could not be fetched: ", 0), 0u)
            << told.errors[0];
        // The kept copy of another address is not this list's.
        told = Told();
        // The cache file is the same, but its first line names the address it came from, and the
        // added query makes this another address. The port still refuses, so an error and no list
        // is all that comes.
        auto other = MakeFetcher(address + "?other", cache, told);
        other->Start();
        ASSERT_TRUE(testloop::WaitFor([&] { return !told.errors.empty(); }));
        EXPECT_TRUE(told.lists.empty());
    }
}

TEST_F(SiteList, FiveRedirectsAreFollowedASixthIsRefused) {
    Server server;
    // /hop/N sends to /hop/N-1; /hop/0 is the list.
    server.answer = [&](const std::string& path) {
        // The first five characters are "/hop/", and the rest is the number of redirects still to
        // go.
        const int hop = std::stoi(path.substr(5));
        if (hop == 0) return Answer{200, kList, {}, false};
        return Answer{302, "", {{"Location", "/hop/" + std::to_string(hop - 1)}}, false};
    };
    auto five = MakeFetcher(server.Url("/hop/5"), cache, told);
    five->Start();
    ASSERT_TRUE(testloop::WaitFor([&] { return !told.lists.empty() || !told.errors.empty(); }));
    EXPECT_EQ(told.lists, std::vector<std::string>{Given(kList)});
    // Five redirects take six requests, /hop/5 down to /hop/0.
    EXPECT_EQ(server.paths.size(), 6u);

    told = Told();
    server.paths.clear();
    // A cache file of its own keeps the list stored by the first fetcher out of this half.
    auto six = MakeFetcher(server.Url("/hop/6"), folder.path + "/other.conf", told);
    six->Start();
    ASSERT_TRUE(testloop::WaitFor([&] { return !told.lists.empty() || !told.errors.empty(); }));
    EXPECT_TRUE(told.lists.empty());
    ASSERT_EQ(told.errors.size(), 1u);
    EXPECT_NE(told.errors[0].find(": redirected more than 5 times."), std::string::npos) << told.errors[0];
    // Again six requests, /hop/6 down to /hop/1. The sixth redirect is not followed, so /hop/0,
    // which has the list, is not asked for.
    EXPECT_EQ(server.paths.size(), 6u);
}

TEST_F(SiteList, HostileAnswersChangeNothing) {
    Server server;
    Answer hostile;
    bool good = true;
    // Both variables are held by reference, so one server gives the good list first and then
    // whatever the current case puts in hostile.
    server.answer = [&](const std::string&) { return good ? Answer{200, kList, {}, false} : hostile; };
    auto fetcher = MakeFetcher(server.Url("/l.conf"), cache, told);
    fetcher->Start();
    ASSERT_TRUE(testloop::WaitFor([&] { return !told.lists.empty(); }));
    // The good fetch comes first so that there is a kept copy to damage; each case below must
    // leave it byte for byte the same.
    const std::string kept = ReadFile(cache);
    good = false;
    struct Case {
        Answer answer;
        std::string why;
    };
    const std::string twoMegabytes = "[Sites]\nUrls=" + std::string(2 * 1024 * 1024, 'a') + "\n";
    const Case cases[] = {
        {{200, twoMegabytes, {}, false}, "larger than 1 MB"},
        {{200, twoMegabytes, {}, true}, "larger than 1 MB"},  // no size said: stopped while reading
        {{200, "<html><body>Sign in</body></html>\n", {}, false}, "the answer is no site list: it is not a key file"},
        {{200, std::string("\0\x01\x02\xff[Sites]\nUrls=x\n", 16), {}, false},
         "the answer is no site list: it is not text"},
        {{200, "[Settings]\nSitesUrl=http://elsewhere.test/\n", {}, false},
         "the answer is no site list: it holds no [Sites] Urls"},
        {{404, "", {}, false}, "HTTP 404 Not Found"},
        {{500, "", {}, false}, "HTTP 500 Internal Server Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        hostile = c.answer;
        // Emptied before the fetch, or the wait below would end at once on the error of the case
        // before.
        told.errors.clear();
        fetcher->FetchNow();
        ASSERT_TRUE(testloop::WaitFor([&] { return !told.errors.empty(); }));
        EXPECT_EQ(
            told.errors[0].rfind("The site list from " + server.Url("/l.conf") + " could not be fetched: " + c.why, 0),
            0u)
            << told.errors[0];
        // The kept copy is not given again either: with a list already given, a failed fetch is
        // told as an error and nothing else.
        EXPECT_EQ(told.lists.size(), 1u);
        EXPECT_EQ(ReadFile(cache), kept);
    }
}

TEST_F(SiteList, OnlyWebAndFileAddressesAreFetched) {
    const std::string file = folder.path + "/lobby.conf";
    // A length of -1 tells GLib to measure the text up to its closing zero byte.
    ASSERT_TRUE(g_file_set_contents(file.c_str(), kList.c_str(), -1, nullptr));
    auto local = MakeFetcher("file://" + file, cache, told);
    local->Start();
    ASSERT_TRUE(testloop::WaitFor([&] { return !told.lists.empty() || !told.errors.empty(); }));
    EXPECT_EQ(told.lists, std::vector<std::string>{Given(kList)});

    for (const std::string address : {"ftp://files.test/lobby.conf", "data:text/plain,Sites", "lobby.conf", ""}) {
        SCOPED_TRACE(address);
        // Declared before the fetcher, whose callbacks refer to it, so that it is destroyed after
        // the fetcher.
        Told refused;
        auto fetcher = MakeFetcher(address, cache, refused);
        fetcher->Start();
        // No main loop has run since Start, so the refusal must have come from within that call.
        ASSERT_EQ(refused.errors.size(), 1u);  // at once, without a fetch
        EXPECT_EQ(refused.errors[0], "The site list address " + address +
                                         " is refused: only https://, http:// and file:// addresses are fetched.");
        EXPECT_FALSE(fetcher->Fetching());
        EXPECT_TRUE(refused.waits.empty());  // no fetch planned
    }
}

TEST_F(SiteList, ANameAndPasswordInTheAddressNeverReachTheLog) {
    Server server;
    server.answer = [&](const std::string&) { return Answer{404, "", {}, false}; };
    const std::string address = server.Url("/l.conf");
    const std::string withPassword = "http://ops:secret@" + address.substr(std::string("http://").size());
    auto fetcher = MakeFetcher(withPassword, cache, told);
    fetcher->Start();
    ASSERT_TRUE(testloop::WaitFor([&] { return !told.errors.empty(); }));
    // The password must be gone, and the check below has spaces on both sides of the address, so a
    // name left in front of it would fail too.
    EXPECT_EQ(told.errors[0].find("secret"), std::string::npos) << told.errors[0];
    // The address as people read it: without the name and password.
    EXPECT_NE(told.errors[0].find(" " + address + " "), std::string::npos) << told.errors[0];
}

// The fetcher waits what its plan says after each outcome, a failure's
// reason given to the plan. The program's own plan (a site's back-off) is
// tested through the program: e2e/test_fleet_lists.py.
TEST_F(SiteList, EachFetchWaitsWhatThePlanSaysForItsOutcome) {
    Server server;
    bool up = false;
    server.answer = [&](const std::string&) { return up ? Answer{200, kList, {}, false} : Answer{503, "", {}, false}; };
    std::vector<std::pair<bool, std::string>> asked;
    const int64_t delays[] = {7000, 13000, 300000};
    const auto plan = [&](bool failed, const std::string& why) -> int64_t {
        asked.emplace_back(failed, why);
        // The first outcome takes 7000, the second 13000, and the third and later ones stay on the
        // last entry, so the index cannot run past the array.
        return delays[std::min<size_t>(asked.size() - 1, 2)];
    };
    auto fetcher = MakeFetcher(server.Url("/l.conf"), cache, told, "", plan);
    fetcher->Start();
    ASSERT_TRUE(testloop::WaitFor([&] { return told.errors.size() == 1; }));
    EXPECT_EQ(told.waits.back(), 7000);
    // FetchNow does not sit out the 7 s the plan just gave; otherwise the test would take as long
    // as the delays add up to.
    fetcher->FetchNow();
    ASSERT_TRUE(testloop::WaitFor([&] { return told.errors.size() == 2; }));
    EXPECT_EQ(told.waits.back(), 13000);
    up = true;
    fetcher->FetchNow();
    ASSERT_TRUE(testloop::WaitFor([&] { return told.lists.size() == 1; }));
    EXPECT_EQ(told.waits.back(), 300000);
    ASSERT_EQ(asked.size(), 3u);
    // The plan hears of failures and successes alike, with the flag telling them apart; for a
    // failure the reason carries the HTTP status.
    EXPECT_TRUE(asked[0].first && asked[1].first);
    EXPECT_NE(asked[0].second.find("503"), std::string::npos) << asked[0].second;
    EXPECT_FALSE(asked[2].first);
}

// ---------------------------------------------------------------------------
// A server that drips

TEST_F(SiteList, AServerThatDripsIsGivenUpAtTheDeadlineOnceAndTriedAgainOnSchedule) {
    using Turn = DrippingServer::Turn;
    struct Case {
        const char* what;
        Turn turn;
        int64_t deadlineMs;
        // The shorter of the two counts: a list fetched every second with a deadline of 60 s is
        // given up after 1 s, so one fetch does not run into the next one's turn.
        int seconds;  // SitesUrlSeconds, the deadline when shorter
        // The limit as the message words it: whole seconds as "1 s", part of a second as "700 ms".
        std::string limit;
    };
    const Case cases[] = {
        {"the body dripped", Turn::DripBody, 1000, 300, "1 s"},
        {"the headers dripped", Turn::DripHeaders, 1000, 300, "1 s"},
        {"the deadline of a list fetched every second", Turn::DripBody, 60 * 1000, 1, "1 s"},
        {"a deadline of part of a second", Turn::DripBody, 700, 300, "700 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrippingServer server({c.turn}, kList);
        Told seen;
        std::vector<bool> planned;   // each fetch as the plan was told of it: failed or not
        std::vector<int64_t> waits;  // and its answer
        SiteListFetcher::Options options;
        options.address = server.Url();
        options.cacheFile = cache;
        options.seconds = c.seconds;
        options.deadlineMs = c.deadlineMs;
        // Built here rather than by MakeFetcher, which leaves seconds and deadlineMs at their
        // defaults.
        SiteListFetcher fetcher(
            options, [&](const std::string& given, const std::string&, bool) { seen.lists.push_back(given); },
            [&](const std::string& why) { seen.errors.push_back(why); },
            [&](bool failed, const std::string&) -> int64_t {
                planned.push_back(failed);
                waits.push_back(300);
                // A wait of 300 ms, so the next planned fetch comes while the test is still
                // watching.
                return 300;
            });
        const gint64 start = g_get_monotonic_time();
        fetcher.Start();
        ASSERT_TRUE(testloop::WaitFor([&] { return !seen.errors.empty(); }, 20));
        // The GLib clock counts microseconds, so dividing by 1000 gives the milliseconds the
        // deadline is in.
        const gint64 took = (g_get_monotonic_time() - start) / 1000;
        // Giving up early would be wrong too, so the time has a lower bound, with 50 ms of slack
        // for timers and rounding.
        EXPECT_GE(took, std::min<int64_t>(c.deadlineMs, c.seconds * 1000LL) - 50);
        EXPECT_EQ(seen.errors[0], "The site list from " + server.Url() +
                                      " could not be fetched: no whole answer within " + c.limit + ".");
        EXPECT_FALSE(fetcher.Fetching());
        EXPECT_EQ(waits, std::vector<int64_t>{300});
        // Checked before the main loop runs again, so the next planned fetch has had no chance to
        // connect.
        EXPECT_EQ(server.Connections(), 1u);
        // The connection is let go, and the next fetch comes as planned; the
        // one given up says nothing more.
        ASSERT_TRUE(testloop::WaitFor([&] { return server.Dropped(0) && server.Connections() == 2; }, 20));
        EXPECT_EQ(seen.errors.size(), 1u);
        // Still one entry although a second fetch is under way: the plan is asked when a fetch
        // ends, and this one is dripping as well.
        EXPECT_EQ(planned, std::vector<bool>{true});
        EXPECT_TRUE(fetcher.Fetching());
        EXPECT_TRUE(seen.lists.empty());
    }
}

TEST_F(SiteList, AFetchAskedForWhileOneDripsBeginsAnew) {
    using Turn = DrippingServer::Turn;
    // The turns go by connection: the first drips its body, the second gets the whole list.
    DrippingServer server({Turn::DripBody, Turn::Answer}, kList);
    auto fetcher = MakeFetcher(server.Url(), cache, told);
    fetcher->Start();
    // The first fetch must have reached the server before the second is asked for, or there would
    // be nothing to replace and the connection counts below would not hold.
    ASSERT_TRUE(testloop::WaitFor([&] { return server.Connections() == 1; }));
    ASSERT_TRUE(fetcher->Fetching());
    fetcher->FetchNow();
    ASSERT_TRUE(testloop::WaitFor([&] { return !told.lists.empty(); }));
    EXPECT_EQ(told.lists, std::vector<std::string>{Given(kList)});
    EXPECT_TRUE(told.errors.empty());  // a fetch begun anew is no failure
    EXPECT_EQ(server.Connections(), 2u);
    EXPECT_TRUE(testloop::WaitFor([&] { return server.Dropped(0); }));
    // One answer from the plan for two fetches: the one replaced is not reported, so it cannot set
    // a wait of its own.
    EXPECT_EQ(told.waits, std::vector<int64_t>{300 * 1000});
}

// ---------------------------------------------------------------------------
// https with a certificate no system trusts

namespace {

// A key and a self-signed certificate for 127.0.0.1, made now; the
// certificate is its own authority.
struct Certificate {
    std::string certFile, keyFile;
    GTlsCertificate* tls = nullptr;
    // Writes both files into the given folder under fixed names, so two certificates need two
    // folders. A constructor cannot use gtest's ASSERT checks, so after a failure tls may be null
    // and the test has to look before using it.
    explicit Certificate(const std::string& folder) {
        certFile = folder + "/cert.pem";
        keyFile = folder + "/key.pem";
        const std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
                                    "-keyout " +
                                    keyFile + " -out " + certFile +
                                    " -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1";
        // Starts as a failure, so a command that could not be run at all is not taken for one that
        // ended with 0.
        gint status = -1;
        gchar* errors = nullptr;
        EXPECT_TRUE(g_spawn_command_line_sync(command.c_str(), nullptr, &errors, &status, nullptr));
        EXPECT_EQ(status, 0) << (errors ? errors : "");
        g_free(errors);
        GError* error = nullptr;
        tls = g_tls_certificate_new_from_files(certFile.c_str(), keyFile.c_str(), &error);
        EXPECT_NE(tls, nullptr) << (error ? error->message : "");
        if (error) g_error_free(error);
    }
    // The struct owns one reference to the certificate. A copy would release it a second time, so
    // pass it on by reference.
    ~Certificate() {
        if (tls) g_object_unref(tls);
    }
};

}  // namespace

TEST_F(SiteList, AnUntrustedCertificateFailsAndTheAuthorityGivenForTheListIsTrusted) {
    Certificate certificate(folder.path);
    ASSERT_NE(certificate.tls, nullptr);
    Server server(certificate.tls);
    server.answer = [&](const std::string&) { return Answer{200, kList, {}, false}; };
    const std::string address = server.Url("/l.conf");
    ASSERT_EQ(address.rfind("https://127.0.0.1:", 0), 0u) << address;

    // With no authority file given, the system's own authorities decide, and none of them vouches
    // for a certificate made a moment ago.
    auto untrusted = MakeFetcher(address, cache, told);
    untrusted->Start();
    ASSERT_TRUE(testloop::WaitFor([&] { return !told.errors.empty() || !told.lists.empty(); }));
    EXPECT_TRUE(told.lists.empty());
    ASSERT_EQ(told.errors.size(), 1u);
    EXPECT_EQ(told.errors[0].rfind("The site list from " + address + " could not be fetched: ", 0), 0u);
    // The TLS handshake comes before any HTTP request, so a refused certificate means that not
    // even the path was sent.
    EXPECT_TRUE(server.paths.empty());  // nothing was asked of a server not trusted

    told = Told();
    // The certificate signed itself, so its own file serves as the authority.
    auto trusted = MakeFetcher(address, cache, told, certificate.certFile);
    trusted->Start();
    // Waiting for either outcome ends the wait on a failure as well, and the checks below then
    // show its reason.
    ASSERT_TRUE(testloop::WaitFor([&] { return !told.errors.empty() || !told.lists.empty(); }));
    EXPECT_TRUE(told.errors.empty()) << told.errors[0];
    EXPECT_EQ(told.lists, std::vector<std::string>{Given(kList)});

    // Another authority does not vouch for this server.
    Folder elsewhere;
    // This one has the same subject and address but another key, so a matching name is not enough.
    // It needs the second folder because its files would overwrite the server's.
    Certificate other(elsewhere.path);
    told = Told();
    // The trusted fetch has kept a list for this very address in cache. With that file the kept
    // list would be given here, and the check for no lists would fail.
    auto wrong = MakeFetcher(address, folder.path + "/c2.conf", told, other.certFile);
    wrong->Start();
    ASSERT_TRUE(testloop::WaitFor([&] { return !told.errors.empty() || !told.lists.empty(); }));
    EXPECT_TRUE(told.lists.empty());
    EXPECT_EQ(told.errors.size(), 1u);

    // An authority file that cannot be read fails the fetch.
    told = Told();
    auto missing = MakeFetcher(address, folder.path + "/c3.conf", told, folder.path + "/none.pem");
    missing->Start();
    ASSERT_TRUE(testloop::WaitFor([&] { return !told.errors.empty(); }));
    EXPECT_NE(told.errors[0].find("(SitesUrlCA) cannot be read"), std::string::npos) << told.errors[0];
}
