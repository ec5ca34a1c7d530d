// A site's recovery plan: when a crashed, failed or hung page is tried again.
#include "controller/ControllerSiteHealth.h"

#include <gtest/gtest.h>

using controller::TSiteHealth;

namespace {
constexpr int64_t kMinute = 60 * 1000;
}

TEST(SiteHealth, ACrashReloadsAtOnceAndQuickCrashesBackOff) {
    TSiteHealth health;
    int64_t now = 1000;
    // Each crash comes 10 s after the reload that brought the page back.
    const int64_t expected[] = {0, 1, 2, 4, 8, 16, 30, 30};
    for (int64_t minutes : expected) {
        health.ProcessEnded(now);
        EXPECT_TRUE(health.InTrouble());
        EXPECT_EQ(health.ReloadDue() - now, minutes * kMinute);
        EXPECT_FALSE(health.TakeDueReload(health.ReloadDue() - 1));
        now = health.ReloadDue();
        EXPECT_TRUE(health.TakeDueReload(now));
        EXPECT_FALSE(health.TakeDueReload(now));  // once
        now += 10 * 1000;
    }
    // A crash more than a minute after the page came back starts over.
    now += kMinute;
    health.ProcessEnded(now);
    EXPECT_EQ(health.ReloadDue(), now);
}

TEST(SiteHealth, FailedLoadsRetryAfterDoublingDelaysUntilOneLoads) {
    TSiteHealth health;
    int64_t now = 0;
    const int64_t expected[] = {10, 20, 40, 80, 160, 300, 300};
    for (int64_t seconds : expected) {
        health.LoadFailed(now);
        EXPECT_EQ(health.ReloadDue() - now, seconds * 1000);
        now = health.ReloadDue();
        EXPECT_TRUE(health.TakeDueReload(now));
    }
    health.Loaded();
    EXPECT_FALSE(health.InTrouble());
    EXPECT_FALSE(health.HasPendingWork());
    health.LoadFailed(now);
    EXPECT_EQ(health.ReloadDue() - now, 10 * 1000);
    // A load that succeeds while a retry waits cancels the retry.
    health.Loaded();
    EXPECT_FALSE(health.TakeDueReload(now + kMinute));
}

TEST(SiteHealth, FailedRetriesDoNotCountAsQuickCrashes) {
    TSiteHealth health;
    health.LoadFailed(0);
    ASSERT_TRUE(health.TakeDueReload(10 * 1000));
    health.ProcessEnded(15 * 1000);
    EXPECT_EQ(health.ReloadDue(), 15 * 1000);
}

TEST(SiteHealth, AHungPageIsEndedOnceAfterTheLimit) {
    TSiteHealth health;
    health.Unresponsive(1000);
    health.Unresponsive(5000);  // still the first moment counts
    EXPECT_TRUE(health.HasPendingWork());
    EXPECT_FALSE(health.InTrouble());
    EXPECT_FALSE(health.TakeHung(30999, 30000));
    EXPECT_TRUE(health.TakeHung(31000, 30000));
    EXPECT_FALSE(health.TakeHung(90000, 30000));
    health.Unresponsive(100000);
    health.Responsive();
    EXPECT_FALSE(health.TakeHung(200000, 30000));
    EXPECT_FALSE(health.HasPendingWork());
}

TEST(SiteHealth, KeepsWhyAndHowOftenItsProcessEnded) {
    using Reason = controller::TSiteHealth::TEndReason;
    controller::TSiteHealth health;
    EXPECT_EQ(health.ProcessEnds(), 0);
    health.ProcessEnded(1000, Reason::MemoryLimit);
    EXPECT_EQ(health.LastEndReason(), Reason::MemoryLimit);
    health.ProcessEnded(2000, Reason::EndedByUs);
    EXPECT_EQ(health.LastEndReason(), Reason::EndedByUs);
    EXPECT_EQ(health.ProcessEnds(), 2);
    health.Loaded();  // recovering does not forget what happened
    EXPECT_EQ(health.LastEndReason(), Reason::EndedByUs);
}
