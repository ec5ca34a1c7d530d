// How a site recovers by itself: a crashed or ended page is loaded again at
// once, and after 1, 2, 4 ... 30 minutes when it keeps crashing within a
// minute of coming back; a failed load is tried again after 10, 20, 40 s ...
// at most every 5 minutes until it loads; a page unresponsive for long enough
// is ended. Times are milliseconds of a steady clock. No windows here.
#pragma once

#include "platform/WebBrowser.h"

#include <cstdint>

namespace controller {

class TSiteHealth {
public:
    static constexpr int64_t kQuickCrash = 60 * 1000;
    static constexpr int64_t kFirstCrashDelay = 60 * 1000;
    static constexpr int64_t kLongestCrashDelay = 30 * 60 * 1000;
    static constexpr int64_t kFirstFailDelay = 10 * 1000;
    static constexpr int64_t kLongestFailDelay = 5 * 60 * 1000;

    using TEndReason = platform::TWebBrowser::TEndReason;
    // The page's process ended (crash, out of memory, killed, or ended by us).
    void ProcessEnded(int64_t now, TEndReason reason = TEndReason::Crashed);
    // A load failed (server down, name lookup, refused, timeout, certificate).
    void LoadFailed(int64_t now);
    // A load finished well: the site is fine again.
    void Loaded();
    // The page stopped (or started again) answering.
    void Unresponsive(int64_t now);
    void Responsive();

    // Whether the site waits for a reload now; marks the reload as made.
    bool TakeDueReload(int64_t now);
    // Whether a hung page has been unresponsive for `limit` ms by now; once.
    bool TakeHung(int64_t now, int64_t limit);

    bool InTrouble() const { return m_trouble; }
    bool HasPendingWork() const { return m_due >= 0 || m_unresponsiveSince >= 0; }
    int64_t ReloadDue() const { return m_due; }  // -1: none
    // Why the page's process ended last, and how often it has ended so far.
    TEndReason LastEndReason() const { return m_lastEndReason; }
    int ProcessEnds() const { return m_processEnds; }

private:
    bool m_trouble = false;
    int64_t m_due = -1;
    bool m_dueAfterCrash = false;
    int64_t m_lastRecovery = -1;  // when a reload after a crash was made
    int m_crashStreak = 0;
    int m_failStreak = 0;
    int64_t m_unresponsiveSince = -1;
    TEndReason m_lastEndReason = TEndReason::Crashed;
    int m_processEnds = 0;
};

}  // namespace controller
