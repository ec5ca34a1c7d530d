// The HTTP control's rules as tables: Listen addresses, what keeps the
// control off, the bearer token, the failure limit over time, and what each
// request is answered.
#include "desktop/RemoteHttpRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using desktop::Decide;
using desktop::DisplayShape;
using desktop::Endpoint;
using desktop::FailureLimiter;
using desktop::HttpDecision;
using desktop::HttpRequest;
using desktop::HttpSettings;

namespace {

// Its 28 characters are more than the 16 that WhyOff asks for, so the length never decides a case
// that uses it.
const std::string kToken = "correct-horse-battery-staple";
// Built from the line above, which must stay first: constants in one file are initialized in the
// order they are written.
const std::string kBearer = "Bearer " + kToken;

// A refused row gives only a part of the reason; its host and port are fillers that are not
// compared.
TEST(RemoteHttpRules, ListenTakesNumericAddressesAndAPort) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        int port;
        const char* why;  // a part of the reason
    };
    // An IPv6 address needs brackets, since its own colons could not be told from the one before
    // the port; the host is returned without them. Port 0 is accepted and 65536 is the first one
    // refused. Anything after the digits, as in "80x", refuses the whole text.
    const Case cases[] = {
        {"127.0.0.1:8787", true, "127.0.0.1", 8787, ""},
        {"0.0.0.0:8787", true, "0.0.0.0", 8787, ""},
        {"[::1]:8787", true, "::1", 8787, ""},
        {"[::]:80", true, "::", 80, ""},
        {"127.0.0.1:0", true, "127.0.0.1", 0, ""},
        {"localhost:8787", false, "", 0, "numeric address"},
        {"::1:8787", false, "", 0, "numeric address"},
        {"8787", false, "", 0, "an address and a port"},
        {"127.0.0.1:", false, "", 0, "an address and a port"},
        {"127.0.0.1:65536", false, "", 0, "port from 0 to 65535"},
        {"127.0.0.1:-1", false, "", 0, "port from 0 to 65535"},
        {"127.0.0.1:80x", false, "", 0, "port from 0 to 65535"},
        {"300.0.0.1:80", false, "", 0, "numeric address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        desktop::ListenAddress address;
        std::string why;
        EXPECT_EQ(desktop::ParseListen(c.text, &address, &why), c.ok);
        if (c.ok) {
            EXPECT_EQ(address.host, c.host);
            EXPECT_EQ(address.port, c.port);
        } else {
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
        }
    }
}

TEST(RemoteHttpRules, TheControlStaysOffWithoutAnAddressOrALongEnoughTokenAndNeverSaysTheToken) {
    struct Case {
        HttpSettings settings;
        const char* why;  // empty: it may start
    };
    // The tokens of 15 and 16 characters sit on both sides of the limit. A certificate and a key
    // must come together or not at all, and a Listen address that cannot be parsed keeps the
    // control off too.
    const Case cases[] = {
        {{"", kToken, "", "", ""}, "no Listen address is set"},
        {{"127.0.0.1:8787", "", "", "", ""}, "no Token is set"},
        {{"127.0.0.1:8787", "fifteen-chars!!", "", "", ""}, "its Token has 15 characters, fewer than 16"},
        {{"127.0.0.1:8787", "sixteen-chars!!!", "", "", ""}, ""},
        {{"127.0.0.1:8787", kToken, "/etc/cert.pem", "", ""}, "HTTPS needs both Certificate and Key; only Certificate"},
        {{"127.0.0.1:8787", kToken, "", "/etc/key.pem", ""}, "HTTPS needs both Certificate and Key; only Key"},
        {{"127.0.0.1:8787", kToken, "/etc/cert.pem", "/etc/key.pem", ""}, ""},
        {{"name:8787", kToken, "", "", ""}, "numeric address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.listen + " / " + c.settings.token);
        const std::string why = desktop::WhyOff(c.settings);
        // The empty reason needs its own exact check, because a search for an empty string
        // succeeds in any text.
        if (*c.why == 0) {
            EXPECT_EQ(why, "");
        } else {
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
        }
        // An empty token would be found at position 0 of every reason, so the check only makes
        // sense when one is set.
        if (!c.settings.token.empty()) {
            EXPECT_EQ(why.find(c.settings.token), std::string::npos);
        }
    }
}

TEST(RemoteHttpRules, OnlyTheWholeTokenAsABearerTokenMatches) {
    struct Case {
        std::string authorization;
        bool matches;
    };
    // The scheme's name may be in any case, but exactly one space must follow it and the rest must
    // equal the token. The rows try it one character short, one too long, with a space on either
    // side, and with the right length but the wrong letters.
    const Case cases[] = {
        {kBearer, true},
        {"bearer " + kToken, true},
        {"BEARER " + kToken, true},
        {"", false},
        {"Bearer", false},
        {"Bearer ", false},
        {kToken, false},
        {"Basic " + kToken, false},
        {"Bearer " + kToken.substr(0, kToken.size() - 1), false},
        {"Bearer " + kToken + "x", false},
        {"Bearer  " + kToken, false},
        {"Bearer " + kToken + " ", false},
        {"Bearer " + std::string(kToken.size(), 'a'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.authorization);
        EXPECT_EQ(desktop::TokenMatches(kToken, c.authorization), c.matches);
    }
    // No token set: nothing matches, an empty bearer token least of all.
    EXPECT_FALSE(desktop::TokenMatches("", "Bearer "));
    // Both sides are empty here, and being equal must not count as a match.
    EXPECT_FALSE(desktop::TokenMatches("", ""));
}

TEST(RemoteHttpRules, MoreThanTenFailuresAMinuteBlockAnAddressForAMinute) {
    // Each step: at `ms`, a failure from `address` (or only a look), and
    // whether the address is blocked after it.
    struct Step {
        int64_t ms;
        const char* address;
        // When false, the limiter is only asked, so the step adds nothing to the count.
        bool fails;
        bool blocked;
    };
    std::vector<Step> steps;
    // Failures at 0 to 9000 ms: ten are still allowed, so none of them blocks.
    for (int i = 0; i < 10; ++i) steps.push_back({i * 1000, "10.0.0.1", true, false});
    steps.push_back({10000, "10.0.0.2", false, false});  // another address is not counted with it
    // The first failure, at 0 ms, is only 30 seconds old, so all ten still count. The block runs
    // from this moment, 30000 ms, until 90000 ms.
    steps.push_back({30000, "10.0.0.1", true, true});    // the eleventh within a minute
    steps.push_back({30001, "10.0.0.2", false, false});
    steps.push_back({89999, "10.0.0.1", false, true});  // a minute from the eleventh
    steps.push_back({90000, "10.0.0.1", false, false});
    steps.push_back({90001, "10.0.0.1", true, false});  // the count starts again
    // Ten failures spread over more than a minute never block.
    for (int i = 0; i < 20; ++i) steps.push_back({200000 + i * 7000, "10.0.0.3", true, false});
    FailureLimiter limiter;
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.ms) + " " + step.address);
        // The failure is recorded before the question, so the step that passes the limit already
        // sees the block.
        if (step.fails) limiter.Failed(step.address, step.ms);
        EXPECT_EQ(limiter.Blocked(step.address, step.ms), step.blocked);
    }
    EXPECT_EQ(limiter.SecondsLeft("10.0.0.1", 400000), 0);
}

// Failed returns true only for the failure that begins a block, not for those before it or during
// it.
TEST(RemoteHttpRules, TheFailureThatStartsABlockSaysSoAndTheTimeLeftCountsDown) {
    FailureLimiter limiter;
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(limiter.Failed("::1", i));
    EXPECT_TRUE(limiter.Failed("::1", 10));
    EXPECT_FALSE(limiter.Failed("::1", 11));  // already blocked
    // The block began at 10 ms and ends at 60010 ms, so the full 60 seconds are left.
    EXPECT_EQ(limiter.SecondsLeft("::1", 10), 60);
    // Exactly 30000 ms are left, which also shows that the failure at 11 ms did not move the end
    // of the block.
    EXPECT_EQ(limiter.SecondsLeft("::1", 30010), 30);
    // One millisecond is left and is rounded up to a second, so an address that is still blocked
    // is not told 0.
    EXPECT_EQ(limiter.SecondsLeft("::1", 60009), 1);
}

// One request and the decision expected for it. Screen and site are indexes from 0, although
// requests number them from 1; -1 stands for every screen, or for no site named.
struct RequestCase {
    const char* what;
    HttpRequest request;
    int status;
    const char* reason;  // a part of it; empty: anything
    Endpoint endpoint;
    int screen, site, seconds;
};

HttpRequest Get(const std::string& path, const std::string& query = "", const std::string& auth = kBearer) {
    return {"GET", path, query, auth, "127.0.0.1", 0};
}
HttpRequest Post(const std::string& path, const std::string& query = "", const std::string& auth = kBearer) {
    return {"POST", path, query, auth, "127.0.0.1", 0};
}

TEST(RemoteHttpRules, EachRequestIsDecidedByItsPathTokenAndNumbers) {
    // Only the stated size is set, as Decide goes by that number: 65536 bytes are accepted and
    // 65537 are answered with 413.
    HttpRequest big = Post("/api/next");
    big.bodySize = 64 * 1024 + 1;
    HttpRequest fits = Post("/api/next");
    fits.bodySize = 64 * 1024;
    // Without a good token, an unknown path gets 401 and not 404, so the answer does not tell
    // which paths exist. Names and values are percent-decoded before they are checked:
    // "%73ite=%32" is site=2, which gives index 1. A request without a screen means the first one,
    // except for the status, where it means all of them.
    const RequestCase cases[] = {
        {"the page needs no token", Get("/", "", ""), 200, "", Endpoint::Page, 0, -1, 3600},
        {"an icon is no failure", Get("/favicon.ico", "", ""), 404, "no icon", Endpoint::None, 0, -1, 3600},
        {"no token", Get("/api/status", "", ""), 401, "Authorization: Bearer", Endpoint::None, 0, -1, 3600},
        {"a wrong token", Get("/api/status", "", "Bearer nope"), 401, "not accepted", Endpoint::None, 0, -1, 3600},
        {"an unknown path without token", Get("/etc/passwd", "", ""), 401, "", Endpoint::None, 0, -1, 3600},
        {"an unknown path", Get("/api/nothing"), 404, "nothing at /api/nothing", Endpoint::None, 0, -1, 3600},
        {"a wrong method", Get("/api/next"), 405, "does not take GET", Endpoint::None, 0, -1, 3600},
        {"status of every screen", Get("/api/status"), 200, "", Endpoint::Status, -1, -1, 3600},
        {"status of one screen", Get("/api/status", "screen=1"), 200, "", Endpoint::Status, 0, -1, 3600},
        {"the metrics", Get("/metrics"), 200, "", Endpoint::Metrics, 0, -1, 3600},
        {"metrics take no numbers", Get("/metrics", "screen=1"), 400, "takes no parameter \"screen\"", Endpoint::None,
         0, -1, 3600},
        {"a screenshot", Get("/api/screenshot.png"), 200, "", Endpoint::Screenshot, 0, -1, 3600},
        {"screen 2 of 1", Get("/api/screenshot.png", "screen=2"), 400, "there is no screen 2: there is 1 screen",
         Endpoint::None, 0, -1, 3600},
        {"screen 0", Post("/api/next", "screen=0"), 400, "screen must be a whole number from 1, not \"0\"",
         Endpoint::None, 0, -1, 3600},
        {"screen x", Post("/api/next", "screen=x"), 400, "not \"x\"", Endpoint::None, 0, -1, 3600},
        {"screen -1", Post("/api/next", "screen=-1"), 400, "not \"-1\"", Endpoint::None, 0, -1, 3600},
        {"screen too big", Post("/api/next", "screen=99999999999"), 400, "whole number", Endpoint::None, 0, -1, 3600},
        {"next", Post("/api/next"), 200, "", Endpoint::Next, 0, -1, 3600},
        {"next on screen 1", Post("/api/next", "screen=1"), 200, "", Endpoint::Next, 0, -1, 3600},
        {"previous", Post("/api/previous"), 200, "", Endpoint::Previous, 0, -1, 3600},
        {"resume", Post("/api/resume"), 200, "", Endpoint::Resume, 0, -1, 3600},
        {"reload the settings", Post("/api/reload-settings"), 200, "", Endpoint::ReloadSettings, 0, -1, 3600},
        {"select 3", Post("/api/select", "site=3"), 200, "", Endpoint::Select, 0, 2, 3600},
        {"select, percent-encoded", Post("/api/select", "%73ite=%32"), 200, "", Endpoint::Select, 0, 1, 3600},
        {"select 4 of 3", Post("/api/select", "site=4"), 400, "there is no site 4: there are 3 sites", Endpoint::None,
         0, -1, 3600},
        {"select nothing", Post("/api/select"), 400, "needs site=N", Endpoint::None, 0, -1, 3600},
        {"select 1.5", Post("/api/select", "site=1.5"), 400, "whole number", Endpoint::None, 0, -1, 3600},
        {"select twice", Post("/api/select", "site=1&site=2"), 400, "given twice", Endpoint::None, 0, -1, 3600},
        {"an unknown parameter", Post("/api/next", "site=1"), 400, "/api/next takes no parameter \"site\"",
         Endpoint::None, 0, -1, 3600},
        {"home of the shown site", Post("/api/home"), 200, "", Endpoint::Home, 0, -1, 3600},
        {"home of site 1", Post("/api/home", "site=1&screen=1"), 200, "", Endpoint::Home, 0, 0, 3600},
        {"reload site 2", Post("/api/reload", "site=2"), 200, "", Endpoint::Reload, 0, 1, 3600},
        {"pause an hour", Post("/api/pause"), 200, "", Endpoint::Pause, 0, -1, 3600},
        {"pause 90 s", Post("/api/pause", "seconds=90"), 200, "", Endpoint::Pause, 0, -1, 90},
        {"pause 0 s", Post("/api/pause", "seconds=0"), 400, "seconds must be a whole number from 1", Endpoint::None, 0,
         -1, 3600},
        {"a body of 64 KB", fits, 200, "", Endpoint::Next, 0, -1, 3600},
        {"a body over 64 KB", big, 413, "at most 64 KB", Endpoint::None, 0, -1, 3600},
    };
    // One screen with three sites, so site=3 is the last one accepted and screen=2 is already too
    // many.
    const DisplayShape shape{{3}};
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new limiter for each row keeps the refused tokens of one row from counting against the
        // next.
        FailureLimiter limiter;
        const HttpDecision decision = Decide(c.request, kToken, shape, limiter, 0);
        EXPECT_EQ(decision.status, c.status);
        // An empty expected reason is found in any text, so those rows leave the reason open.
        EXPECT_NE(decision.reason.find(c.reason), std::string::npos) << decision.reason;
        // The reason can quote text from the request, so it is checked to be a single line and,
        // below, to be free of the token.
        EXPECT_EQ(decision.reason.find('\n'), std::string::npos);
        EXPECT_EQ(decision.reason.find(kToken), std::string::npos);
        // A refused request has no endpoint to act on, so the remaining columns of its row are not
        // compared.
        if (c.status != 200) continue;
        EXPECT_EQ(decision.endpoint, c.endpoint);
        EXPECT_EQ(decision.screen, c.screen);
        EXPECT_EQ(decision.site, c.site);
        EXPECT_EQ(decision.seconds, c.seconds);
    }
}

TEST(RemoteHttpRules, ANumberIsCheckedAgainstTheScreenItNames) {
    // Two screens, the first with three sites and the second with one.
    const DisplayShape shape{{3, 1}};
    FailureLimiter limiter;
    // Site 3 exists on screen 1 and becomes index 2; the same number on screen 2 is refused, with
    // that screen's own count in the reason.
    EXPECT_EQ(Decide(Post("/api/select", "screen=1&site=3"), kToken, shape, limiter, 0).site, 2);
    const HttpDecision second = Decide(Post("/api/select", "screen=2&site=3"), kToken, shape, limiter, 0);
    EXPECT_EQ(second.status, 400);
    EXPECT_EQ(second.reason, "there is no site 3: there is 1 site");
    EXPECT_EQ(Decide(Get("/api/status", "screen=2"), kToken, shape, limiter, 0).screen, 1);
}

TEST(RemoteHttpRules, AWrongMethodSaysWhichOneThePathTakes) {
    FailureLimiter limiter;
    // The decision names the accepted method in a field of its own, and it is empty of any guess
    // by the caller: GET on select yields POST, and POST on status yields GET.
    EXPECT_EQ(Decide(Get("/api/select", "site=1"), kToken, {{3}}, limiter, 0).allow, "POST");
    EXPECT_EQ(Decide(Post("/api/status"), kToken, {{3}}, limiter, 0).allow, "GET");
}

TEST(RemoteHttpRules, RefusedTokensBlockTheCallerWhateverItAsksNext) {
    FailureLimiter limiter;
    const DisplayShape shape{{3}};
    HttpRequest wrong = Get("/api/status", "", "Bearer guess");
    wrong.peer = "192.0.2.7";
    // Eleven failures at 0 to 1000 ms. The last one starts the block but is itself still answered
    // with 401; the block then lasts until 61000 ms.
    for (int i = 0; i < 11; ++i) EXPECT_EQ(Decide(wrong, kToken, shape, limiter, i * 100).status, 401);
    HttpRequest right = Get("/api/status");
    right.peer = "192.0.2.7";
    // The right token does not help during the block, because the address is checked first. At
    // 2000 ms, 59000 ms remain, hence the 59 seconds below.
    const HttpDecision blocked = Decide(right, kToken, shape, limiter, 2000);
    EXPECT_EQ(blocked.status, 429);
    EXPECT_EQ(blocked.retryAfter, 59);
    // The page too: no more guesses from there for a minute.
    HttpRequest page = Get("/", "", "");
    page.peer = "192.0.2.7";
    // Even the page, which needs no token, is refused to a blocked address.
    EXPECT_EQ(Decide(page, kToken, shape, limiter, 2000).status, 429);
    EXPECT_EQ(Decide(Get("/api/status"), kToken, shape, limiter, 2000).status, 200);  // another address
    // 61000 ms is the first moment after the block, so the same request now succeeds.
    EXPECT_EQ(Decide(right, kToken, shape, limiter, 1000 + 60000).status, 200);
    // Good requests never count.
    for (int i = 0; i < 30; ++i) EXPECT_EQ(Decide(right, kToken, shape, limiter, 70000 + i).status, 200);
}

}  // namespace
