// A site's recovery plan.
#include "sites/SiteHealth.h"

#include <algorithm>

namespace sites {

namespace {

// Doubles `first` up to `times` times and caps the result. With 5, 4 and 60 it goes 5, 10, 20, 40,
// 80 and returns 60. The loop ends once the cap is reached, so a long streak cannot overflow the
// delay.
int64_t Doubled(int64_t first, int times, int64_t longest) {
    int64_t delay = first;
    for (int i = 0; i < times && delay < longest; ++i) delay *= 2;
    return std::min(delay, longest);
}

}  // namespace

// Opens a spell of trouble or adds to the one under way. The start time and the count are set only
// when a spell begins, so they cover all kinds of trouble since the last good load, while the kind
// is that of the latest. m_failures is not reset here or by Loaded.
void SiteHealth::Trouble(int64_t now, TroubleKind kind) {
    if (!m_trouble) {
        m_troubleSince = now;
        m_troubleCount = 0;
    }
    m_trouble = true;
    m_kind = kind;
    ++m_troubleCount;
    ++m_failures;
}

void SiteHealth::ProcessEnded(int64_t now, EndReason reason) {
    Trouble(now, reason == EndReason::MemoryLimit ? TroubleKind::MemoryLimit
                 : reason == EndReason::EndedByUs ? TroubleKind::StoppedAnswering
                                                  : TroubleKind::Crashed);
    m_lastEndReason = reason;
    m_lastFailure = reason == EndReason::MemoryLimit ? "over the memory limit"
                    : reason == EndReason::EndedByUs ? "ended: it stopped answering"
                                                     : "crashed";
    m_trouble = true;
    // The process that was not answering is gone, so its hang must not be counted against the next
    // one.
    m_unresponsiveSince = -1;
    // Quick means soon after a reload that itself followed a crash; -1 stands for no such reload
    // yet.
    const bool quick = m_lastRecovery >= 0 && now - m_lastRecovery <= kQuickCrash;
    m_crashStreak = quick ? m_crashStreak + 1 : 0;
    m_dueAfterCrash = true;
    // The first crash reloads at once. The next quick one waits kFirstCrashDelay, the third twice
    // that, up to the longest delay.
    m_due = now + (m_crashStreak == 0 ? 0 : Doubled(kFirstCrashDelay, m_crashStreak - 1, kLongestCrashDelay));
}

void SiteHealth::LoadFailed(int64_t now, const wxString& error) {
    Trouble(now, TroubleKind::Unreachable);
    m_lastFailure = error.empty() ? wxString("unreachable") : "unreachable: " + error;
    m_dueAfterCrash = false;
    // The streak is raised after its use, so the first failure waits kFirstFailDelay undoubled and
    // the second waits twice as long.
    m_due = now + Doubled(kFirstFailDelay, m_failStreak, kLongestFailDelay);
    ++m_failStreak;
}

// Ends the spell and cancels a planned reload. The crash streak is left alone: a page that loads
// and then soon crashes again must still wait longer each time.
void SiteHealth::Loaded(int64_t now) {
    m_lastGoodLoad = now;
    m_trouble = false;
    m_kind = TroubleKind::None;
    m_troubleSince = -1;
    m_troubleCount = 0;
    m_due = -1;
    m_dueAfterCrash = false;
    m_failStreak = 0;
}

void SiteHealth::Unresponsive(int64_t now) {
    // Repeated reports keep the first time, or the limit in TakeHung would never be reached.
    if (m_unresponsiveSince < 0) m_unresponsiveSince = now;
}

void SiteHealth::Responsive() { m_unresponsiveSince = -1; }

// Hands out a due reload once: the plan is cleared, so the caller has to carry it out. Only a
// reload after a crash sets m_lastRecovery, against which ProcessEnded measures a quick crash.
bool SiteHealth::TakeDueReload(int64_t now) {
    if (m_due < 0 || now < m_due) return false;
    m_due = -1;
    if (m_dueAfterCrash) m_lastRecovery = now;
    m_dueAfterCrash = false;
    return true;
}

// Also a one-time answer: clearing the time makes a further hang count from its next report.
bool SiteHealth::TakeHung(int64_t now, int64_t limit) {
    if (m_unresponsiveSince < 0 || now - m_unresponsiveSince < limit) return false;
    m_unresponsiveSince = -1;
    return true;
}

wxString ClockText(int64_t steady, int64_t now, std::time_t wallNow) {
    // Steady times are in milliseconds and may lie ahead: for one 90,000 ms after `now` the
    // difference is negative, and the result is 90 seconds later than `wallNow`.
    const std::time_t at = wallNow - std::time_t((now - steady) / 1000);
    std::tm local{};
    localtime_r(&at, &local);
    char text[8];
    std::strftime(text, sizeof text, "%H:%M", &local);
    return text;
}

wxString OfflineBannerText(const SiteHealth& health, int64_t now, std::time_t wallNow) {
    wxString text = wxString::FromUTF8("Offline since ") + ClockText(health.TroubleSince(), now, wallNow);
    if (health.ReloadDue() >= 0)
        text += wxString::FromUTF8(" \u00b7 next try ") + ClockText(health.ReloadDue(), now, wallNow);
    return text;
}

wxString TroubleText(const SiteHealth& health, int64_t now, std::time_t wallNow, const wxString& loadError) {
    using TroubleKind = SiteHealth::TroubleKind;
    const wxString since = ClockText(health.TroubleSince(), now, wallNow);
    const int times = health.TroubleCount();
    const wxString count = times == 1 ? wxString("once") : wxString::Format("%d times", times);
    wxString text;
    switch (health.Trouble()) {
        case TroubleKind::None: return wxString();
        case TroubleKind::Unreachable: {
            wxString error = loadError;
            // The error becomes part of a sentence that gets its own full stop, so " Timed out. "
            // turns into "Unreachable since 14:05: Timed out."
            error.Trim().Trim(false);
            while (error.EndsWith(".")) error.RemoveLast();
            text = "Unreachable since " + since + (error.empty() ? wxString() : ": " + error) + ".";
            break;
        }
        case TroubleKind::Crashed: text = "Crashed " + count + " since " + since + "."; break;
        case TroubleKind::MemoryLimit: text = "Over the memory limit " + count + " since " + since + "."; break;
        case TroubleKind::StoppedAnswering: text = "Stopped answering " + count + " since " + since + "."; break;
    }
    if (health.ReloadDue() >= 0) text += " Next try at " + ClockText(health.ReloadDue(), now, wallNow) + ".";
    return text;
}

SiteState StateOf(const SiteHealth& health, bool busy) {
    using TroubleKind = SiteHealth::TroubleKind;
    // Not answering outranks any trouble, and trouble outranks `busy`: a site that is loading
    // again after a failure keeps its trouble state until Loaded clears it.
    if (health.NotAnswering()) return SiteState::Hung;
    switch (health.Trouble()) {
        case TroubleKind::Unreachable: return SiteState::WaitingToRetry;
        case TroubleKind::Crashed:
        case TroubleKind::MemoryLimit:
        case TroubleKind::StoppedAnswering: return SiteState::Crashed;
        case TroubleKind::None: break;
    }
    return busy ? SiteState::Loading : SiteState::Loaded;
}

wxString StateText(SiteState state) {
    switch (state) {
        case SiteState::Loaded: return "loaded";
        case SiteState::Loading: return "loading";
        case SiteState::WaitingToRetry: return "waiting to retry";
        case SiteState::Hung: return "hung";
        case SiteState::Crashed: return "crashed";
    }
    // Reached only by a value outside the enumeration; the switch has no default, so compilers can
    // warn when a new state is left out.
    return wxString();
}

}  // namespace sites
