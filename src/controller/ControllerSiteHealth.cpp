// A site's recovery plan.
#include "controller/ControllerSiteHealth.h"

#include <algorithm>

namespace controller {

namespace {

// Tracks what went wrong with a site, decides when it is reloaded, and turns that state into
// texts. Crashes and failed loads both set m_due, with waits that double up to a limit;
// TakeDueReload gives out that reload once, and Loaded cancels it. The caller passes in the time,
// and -1 in a time field means unset. SiteState and TroubleText only read the result.
int64_t Doubled(int64_t first, int times, int64_t longest) {
    int64_t delay = first;
    // Doubling stops once the limit is reached, so a long streak cannot overflow. From 10 s, five
    // doublings reach 320 s, which is cut to 300 s.
    for (int i = 0; i < times && delay < longest; ++i) delay *= 2;
    return std::min(delay, longest);
}

}  // namespace

void TSiteHealth::Trouble(int64_t now, TTrouble kind) {
    // A stretch of trouble keeps its start time and count until Loaded ends it. The count covers
    // every kind of trouble in the stretch, while m_kind holds the latest; m_failures runs on
    // across stretches.
    if (!m_trouble) {
        m_troubleSince = now;
        m_troubleCount = 0;
    }
    m_trouble = true;
    m_kind = kind;
    ++m_troubleCount;
    ++m_failures;
}

void TSiteHealth::ProcessEnded(int64_t now, TEndReason reason) {
    Trouble(now, reason == TEndReason::MemoryLimit ? TTrouble::MemoryLimit
                 : reason == TEndReason::EndedByUs ? TTrouble::StoppedAnswering
                                                   : TTrouble::Crashed);
    m_lastEndReason = reason;
    m_lastFailure = reason == TEndReason::MemoryLimit ? "over the memory limit"
                    : reason == TEndReason::EndedByUs ? "ended: it stopped answering"
                                                      : "crashed";
    ++m_processEnds;
    m_trouble = true;
    m_unresponsiveSince = -1;
    // Measured from the last reload made after a crash, not from the last good load. A crash
    // exactly 60 s later still counts as quick.
    const bool quick = m_lastRecovery >= 0 && now - m_lastRecovery <= kQuickCrash;
    m_crashStreak = quick ? m_crashStreak + 1 : 0;
    m_dueAfterCrash = true;
    // A streak of 0 reloads at once, 1 waits 1 minute, 2 waits 2, 5 waits 16, and 6 would be 32
    // but is held to 30.
    m_due = now + (m_crashStreak == 0 ? 0 : Doubled(kFirstCrashDelay, m_crashStreak - 1, kLongestCrashDelay));
}

void TSiteHealth::LoadFailed(int64_t now, const wxString& error) {
    Trouble(now, TTrouble::Unreachable);
    m_lastFailure = error.empty() ? wxString("unreachable") : "unreachable: " + error;
    m_dueAfterCrash = false;
    // Uses the streak before it is raised, so the first failure waits 10 s.
    m_due = now + Doubled(kFirstFailDelay, m_failStreak, kLongestFailDelay);
    ++m_failStreak;
}

void TSiteHealth::Loaded(int64_t now) {
    m_lastGoodLoad = now;
    m_trouble = false;
    m_kind = TTrouble::None;
    m_troubleSince = -1;
    m_troubleCount = 0;
    m_due = -1;
    m_dueAfterCrash = false;
    // m_crashStreak is left alone: a page that loads well and crashes again within a minute must
    // still get a longer wait.
    m_failStreak = 0;
}

void TSiteHealth::Unresponsive(int64_t now) {
    // Repeated reports keep the first time, so the limit runs from the start of the hang.
    if (m_unresponsiveSince < 0) m_unresponsiveSince = now;
}

void TSiteHealth::Responsive() { m_unresponsiveSince = -1; }

bool TSiteHealth::TakeDueReload(int64_t now) {
    if (m_due < 0 || now < m_due) return false;
    m_due = -1;
    // ProcessEnded compares against this time to recognise a quick crash; a retry after a failed
    // load leaves it unchanged.
    if (m_dueAfterCrash) m_lastRecovery = now;
    m_dueAfterCrash = false;
    return true;
}

bool TSiteHealth::TakeHung(int64_t now, int64_t limit) {
    if (m_unresponsiveSince < 0 || now - m_unresponsiveSince < limit) return false;
    m_unresponsiveSince = -1;
    return true;
}

wxString ClockText(int64_t steady, int64_t now, std::time_t wallNow) {
    // Also works for times ahead: a reload due in 90,000 ms gives -90 s, which lands 90 s after
    // wallNow.
    const std::time_t at = wallNow - std::time_t((now - steady) / 1000);
    std::tm local{};
    localtime_r(&at, &local);
    char text[8];
    std::strftime(text, sizeof text, "%H:%M", &local);
    return text;
}

wxString TroubleText(const TSiteHealth& health, int64_t now, std::time_t wallNow, const wxString& loadError) {
    using TTrouble = TSiteHealth::TTrouble;
    const wxString since = ClockText(health.TroubleSince(), now, wallNow);
    const int times = health.TroubleCount();
    const wxString count = times == 1 ? wxString("once") : wxString::Format("%d times", times);
    wxString text;
    switch (health.Trouble()) {
        case TTrouble::None: return wxString();
        case TTrouble::Unreachable: {
            wxString error = loadError;
            error.Trim().Trim(false);
            while (error.EndsWith(".")) error.RemoveLast();
            text = "Unreachable since " + since + (error.empty() ? wxString() : ": " + error) + ".";
            break;
        }
        case TTrouble::Crashed: text = "Crashed " + count + " since " + since + "."; break;
        case TTrouble::MemoryLimit: text = "Over the memory limit " + count + " since " + since + "."; break;
        case TTrouble::StoppedAnswering: text = "Stopped answering " + count + " since " + since + "."; break;
    }
    if (health.ReloadDue() >= 0) text += " Next try at " + ClockText(health.ReloadDue(), now, wallNow) + ".";
    return text;
}

TSiteState SiteState(const TSiteHealth& health, bool busy) {
    using TTrouble = TSiteHealth::TTrouble;
    // Tested first, so a page that is not answering shows as hung whatever other trouble it has.
    if (health.NotAnswering()) return TSiteState::Hung;
    switch (health.Trouble()) {
        case TTrouble::Unreachable: return TSiteState::WaitingToRetry;
        case TTrouble::Crashed:
        case TTrouble::MemoryLimit:
        case TTrouble::StoppedAnswering: return TSiteState::Crashed;
        case TTrouble::None: break;
    }
    return busy ? TSiteState::Loading : TSiteState::Loaded;
}

wxString StateText(TSiteState state) {
    switch (state) {
        case TSiteState::Loaded: return "loaded";
        case TSiteState::Loading: return "loading";
        case TSiteState::WaitingToRetry: return "waiting to retry";
        case TSiteState::Hung: return "hung";
        case TSiteState::Crashed: return "crashed";
    }
    return wxString();
}

}  // namespace controller
