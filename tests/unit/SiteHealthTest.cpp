// A site's recovery plan: when a crashed, failed or hung page is tried again.
#include "sites/SiteHealth.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>

using sites::SiteHealth;

namespace {
// The times given to SiteHealth are int64_t milliseconds, which the tests make up themselves, so
// no test has to wait for a real clock.
constexpr int64_t kMinute = 60 * 1000;
}

TEST(SiteHealth, ACrashReloadsAtOnceAndQuickCrashesBackOff) {
    SiteHealth health;
    int64_t now = 1000;
    // Each crash comes 10 s after the reload that brought the page back.
    const int64_t expected[] = {0, 1, 2, 4, 8, 16, 30, 30};
    // The waits in minutes: none for the first crash, then one, doubling up to 16; the next would
    // be 32 but is held at 30.
    for (int64_t minutes : expected) {
        health.ProcessEnded(now);
        EXPECT_TRUE(health.InTrouble());
        // ReloadDue is a moment on the same clock as now, not a length of time, hence the
        // subtraction.
        EXPECT_EQ(health.ReloadDue() - now, minutes * kMinute);
        // One millisecond early must neither grant the reload nor use it up, or the take two lines
        // below would fail.
        EXPECT_FALSE(health.TakeDueReload(health.ReloadDue() - 1));
        now = health.ReloadDue();
        EXPECT_TRUE(health.TakeDueReload(now));
        EXPECT_FALSE(health.TakeDueReload(now));  // once
        now += 10 * 1000;
    }
    // A crash more than a minute after the page came back starts over.
    now += kMinute;
    // The loop left now 10 s after the last reload, so with the added minute this crash comes 70 s
    // after it and its wait is zero again.
    health.ProcessEnded(now);
    EXPECT_EQ(health.ReloadDue(), now);
}

TEST(SiteHealth, FailedLoadsRetryAfterDoublingDelaysUntilOneLoads) {
    SiteHealth health;
    int64_t now = 0;
    const int64_t expected[] = {10, 20, 40, 80, 160, 300, 300};
    // The waits double from 10 s to 160 s, and the next is held at 300 instead of 320. Taking a
    // retry does not restart the series; that needs a Loaded.
    for (int64_t seconds : expected) {
        health.LoadFailed(now);
        EXPECT_EQ(health.ReloadDue() - now, seconds * 1000);
        now = health.ReloadDue();
        EXPECT_TRUE(health.TakeDueReload(now));
    }
    health.Loaded(now);
    EXPECT_FALSE(health.InTrouble());
    EXPECT_FALSE(health.HasPendingWork());
    health.LoadFailed(now);
    EXPECT_EQ(health.ReloadDue() - now, 10 * 1000);
    // A load that succeeds while a retry waits cancels the retry.
    health.Loaded(now);
    // The retry was due 10 s after the failure. Asking a full minute later shows it was dropped,
    // not merely not yet due.
    EXPECT_FALSE(health.TakeDueReload(now + kMinute));
}

TEST(SiteHealth, FailedRetriesDoNotCountAsQuickCrashes) {
    SiteHealth health;
    health.LoadFailed(0);
    ASSERT_TRUE(health.TakeDueReload(10 * 1000));
    // This crash comes 5 s after a reload, yet it is due at once like a first crash: a reload made
    // for a failed load does not start the count of quick crashes.
    health.ProcessEnded(15 * 1000);
    EXPECT_EQ(health.ReloadDue(), 15 * 1000);
}

TEST(SiteHealth, AHungPageIsEndedOnceAfterTheLimit) {
    SiteHealth health;
    health.Unresponsive(1000);
    // If this call moved the start, the limit would be reached at 35000. Counted from 1000 it is
    // reached at 31000, with the limit itself included: 30999 is 29999 ms into the hang and still
    // too early.
    health.Unresponsive(5000);  // still the first moment counts
    EXPECT_TRUE(health.HasPendingWork());
    EXPECT_FALSE(health.InTrouble());
    EXPECT_FALSE(health.TakeHung(30999, 30000));
    EXPECT_TRUE(health.TakeHung(31000, 30000));
    // Taking the hang used it up, so a later time does not end the page a second time; a new
    // Unresponsive has to come first.
    EXPECT_FALSE(health.TakeHung(90000, 30000));
    health.Unresponsive(100000);
    health.Responsive();
    EXPECT_FALSE(health.TakeHung(200000, 30000));
    EXPECT_FALSE(health.HasPendingWork());
}

TEST(SiteHealth, KeepsWhyAndHowOftenItsProcessEnded) {
    using Reason = sites::SiteHealth::EndReason;
    sites::SiteHealth health;
    EXPECT_EQ(health.Failures(), 0);
    health.ProcessEnded(1000, Reason::MemoryLimit);
    EXPECT_EQ(health.LastEndReason(), Reason::MemoryLimit);
    // The latest reason replaces the one before, while Failures goes on counting both ends.
    health.ProcessEnded(2000, Reason::EndedByUs);
    EXPECT_EQ(health.LastEndReason(), Reason::EndedByUs);
    EXPECT_EQ(health.Failures(), 2);
    health.Loaded(3000);  // recovering does not forget what happened
    EXPECT_EQ(health.LastEndReason(), Reason::EndedByUs);
}

// The words of a site in trouble, with the wall clock at 12:00:00 UTC when
// the steady clock reads `now`.
TEST(SiteHealth, TroubleTextSaysWhatWentWrongSinceWhenAndTheNextTry) {
    // The expected texts hold hours and minutes of local time, so the zone is fixed, and tzset
    // makes the C library take it up.
    setenv("TZ", "UTC", 1);
    tzset();
    const std::time_t noon = 12 * 3600;
    // An hour on the steady clock leaves room for events up to 20 minutes back without negative
    // times. The text has to carry such a moment over to the wall clock: T - 3 * kMinute reads
    // 11:57.
    constexpr int64_t T = 60 * kMinute;  // the steady clock at noon
    using Reason = SiteHealth::EndReason;
    struct Case {
        const char* what;
        std::function<void(SiteHealth&)> happen;
        const char* error;
        const char* text;
        const char* state;
    } cases[] = {
        {"fine", [](SiteHealth& h) { h.Loaded(T); }, "", "", "loaded"},
        {"refused", [](SiteHealth& h) { h.LoadFailed(T - 3 * kMinute); }, "Connection refused.",
         "Unreachable since 11:57: Connection refused. Next try at 11:57.", "waiting to retry"},
        {"refused twice: since the first, the next try after the second",
         [](SiteHealth& h) {
             // The first retry was due at 11:57:10 and is taken at 11:58. The second failure then
             // waits 20 s, to 11:58:20, which the text shows as 11:58.
             h.LoadFailed(T - 3 * kMinute);
             h.TakeDueReload(T - 2 * kMinute);
             h.LoadFailed(T - 2 * kMinute);
         },
         "", "Unreachable since 11:57. Next try at 11:58.", "waiting to retry"},
        {"crashed four times in quick succession: the wait doubles",
         [](SiteHealth& h) {
             // Three crashes one second apart from 11:40, with waits of 0, 1 and 2 minutes, each
             // reload taken as soon as it is due. The fourth, at 11:41, waits 4 minutes, which
             // gives 11:45.
             for (int i = 0; i < 3; ++i) {
                 h.ProcessEnded(T - 20 * kMinute + i * 1000);
                 h.TakeDueReload(h.ReloadDue());
             }
             h.ProcessEnded(T - 19 * kMinute);
         },
         "", "Crashed 4 times since 11:40. Next try at 11:45.", "crashed"},
        {"memory", [](SiteHealth& h) { h.ProcessEnded(T - kMinute, Reason::MemoryLimit); }, "",
         "Over the memory limit once since 11:59. Next try at 11:59.", "crashed"},
        {"ended by us", [](SiteHealth& h) { h.ProcessEnded(T, Reason::EndedByUs); }, "",
         "Stopped answering once since 12:00. Next try at 12:00.", "crashed"},
        {"reload under way",
         [](SiteHealth& h) {
             // With the reload taken there is no next try to name, but the state stays "crashed"
             // until a page has loaded.
             h.ProcessEnded(T);
             h.TakeDueReload(T);
         },
         "", "Crashed once since 12:00.", "crashed"},
        {"a good load ends the trouble",
         [](SiteHealth& h) {
             h.LoadFailed(T);
             h.Loaded(T);
         },
         "Connection refused", "", "loaded"},
    };
    for (const auto& c : cases) {
        SiteHealth health;
        c.happen(health);
        EXPECT_EQ(sites::TroubleText(health, T, noon, c.error).ToStdString(), c.text) << c.what;
        EXPECT_EQ(sites::StateText(health, false).ToStdString(), c.state) << c.what;
    }
    SiteHealth hung;
    // Both calls below pass true as the second argument: a hang wins over loading, and a fresh
    // site shows what true gives without one.
    hung.Unresponsive(T);
    EXPECT_EQ(sites::StateText(hung, true).ToStdString(), "hung");
    EXPECT_EQ(sites::StateText(SiteHealth(), true).ToStdString(), "loading");
}

TEST(SiteHealth, CountsFailuresSinceStartAndTheLastGoodLoad) {
    SiteHealth health;
    EXPECT_EQ(health.LastGoodLoad(), -1);
    health.LoadFailed(1000);
    health.ProcessEnded(2000);
    // The trouble dates from its first failure, a failed load, and the crash that follows adds to
    // the same count rather than starting its own.
    EXPECT_EQ(health.TroubleSince(), 1000);
    EXPECT_EQ(health.TroubleCount(), 2);
    health.Loaded(3000);
    EXPECT_EQ(health.LastGoodLoad(), 3000);
    EXPECT_EQ(health.TroubleCount(), 0);
    EXPECT_EQ(health.LastFailure(), "crashed");  // kept after recovery
    health.LoadFailed(4000, "Connection refused");
    EXPECT_EQ(health.TroubleSince(), 4000);
    // Failures runs over the whole life: two before the good load and one after it. TroubleCount
    // went back to 0 at that load.
    EXPECT_EQ(health.Failures(), 3);
    EXPECT_EQ(health.LastFailure(), "unreachable: Connection refused");
}
