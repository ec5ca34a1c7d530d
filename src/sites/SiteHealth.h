// How a site recovers by itself: a crashed or ended page is loaded again at
// once, and after 1, 2, 4 ... 30 minutes when it keeps crashing within a
// minute of coming back; a failed load is tried again after 10, 20, 40 s ...
// at most every 5 minutes until it loads; a page unresponsive for long enough
// is ended. Times are milliseconds of a steady clock. No windows here.
#pragma once

#include "web/Browser.h"

#include <wx/string.h>

#include <cstdint>
#include <ctime>

namespace sites {

class SiteHealth {
public:
    static constexpr int64_t kQuickCrash = 60 * 1000;
    static constexpr int64_t kFirstCrashDelay = 60 * 1000;
    static constexpr int64_t kLongestCrashDelay = 30 * 60 * 1000;
    static constexpr int64_t kFirstFailDelay = 10 * 1000;
    static constexpr int64_t kLongestFailDelay = 5 * 60 * 1000;

    using EndReason = web::Browser::EndReason;
    // The page's process ended (crash, out of memory, killed, or ended by us).
    void ProcessEnded(int64_t now, EndReason reason = EndReason::Crashed);
    // A load failed (server down, name lookup, refused, timeout, certificate).
    void LoadFailed(int64_t now, const wxString& error = wxString());
    // A load finished well: the site is fine again.
    void Loaded(int64_t now);
    // The page stopped (or started again) answering.
    void Unresponsive(int64_t now);
    void Responsive();

    // Whether the site waits for a reload now; marks the reload as made.
    bool TakeDueReload(int64_t now);
    // Whether a hung page has been unresponsive for `limit` ms by now; once.
    bool TakeHung(int64_t now, int64_t limit);

    // What the trouble of the site is, when it has the warning sign.
    enum class TroubleKind { None, Unreachable, Crashed, MemoryLimit, StoppedAnswering };
    TroubleKind Trouble() const { return m_trouble ? m_kind : TroubleKind::None; }
    // When this stretch of trouble began and how many failures it has seen.
    int64_t TroubleSince() const { return m_trouble ? m_troubleSince : -1; }
    int TroubleCount() const { return m_trouble ? m_troubleCount : 0; }
    // Failed loads and ended processes since the program started.
    int Failures() const { return m_failures; }
    // What the last failure was, in a few words (empty: none yet); kept after recovery.
    const wxString& LastFailure() const { return m_lastFailure; }
    // When the page last loaded well (-1: never).
    int64_t LastGoodLoad() const { return m_lastGoodLoad; }
    // Whether the page does not answer now.
    bool NotAnswering() const { return m_unresponsiveSince >= 0; }

    bool InTrouble() const { return m_trouble; }
    bool HasPendingWork() const { return m_due >= 0 || m_unresponsiveSince >= 0; }
    int64_t ReloadDue() const { return m_due; }  // -1: none
    // Why the page's process ended last, and how often it has ended so far.
    EndReason LastEndReason() const { return m_lastEndReason; }

private:
    void Trouble(int64_t now, TroubleKind kind);

    bool m_trouble = false;
    TroubleKind m_kind = TroubleKind::None;
    int64_t m_troubleSince = -1;
    int m_troubleCount = 0;
    int m_failures = 0;
    int64_t m_lastGoodLoad = -1;
    wxString m_lastFailure;
    int64_t m_due = -1;
    bool m_dueAfterCrash = false;
    int64_t m_lastRecovery = -1;  // when a reload after a crash was made
    int m_crashStreak = 0;
    int m_failStreak = 0;
    int64_t m_unresponsiveSince = -1;
    EndReason m_lastEndReason = EndReason::Crashed;
};

// The words for a site in trouble, as its tab's hint and the log say them:
// "Unreachable since 12:03: Connection refused. Next try at 12:08." Times are
// the wall clock's, `wallNow` being the wall time at steady time `now`.
// Empty when the site is fine.
wxString TroubleText(const SiteHealth& health, int64_t now, std::time_t wallNow, const wxString& loadError);

// A steady time as the wall clock's hours and minutes.
wxString ClockText(int64_t steady, int64_t now, std::time_t wallNow);

// The banner over the page a site keeps while it cannot be reached:
// "Offline since 11:30 · next try 11:32".
wxString OfflineBannerText(const SiteHealth& health, int64_t now, std::time_t wallNow);

// A site's state as people are told it, and its word: "loaded", "loading",
// "waiting to retry", "hung" or "crashed".
enum class SiteState { Loaded, Loading, WaitingToRetry, Hung, Crashed };
SiteState StateOf(const SiteHealth& health, bool busy);
wxString StateText(SiteState state);
inline wxString StateText(const SiteHealth& health, bool busy) { return StateText(StateOf(health, busy)); }

}  // namespace sites
