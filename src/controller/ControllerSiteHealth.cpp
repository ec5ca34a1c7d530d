// A site's recovery plan.
#include "controller/ControllerSiteHealth.h"

#include <algorithm>

namespace controller {

namespace {

int64_t Doubled(int64_t first, int times, int64_t longest) {
    int64_t delay = first;
    for (int i = 0; i < times && delay < longest; ++i) delay *= 2;
    return std::min(delay, longest);
}

}  // namespace

void TSiteHealth::ProcessEnded(int64_t now, TEndReason reason) {
    m_lastEndReason = reason;
    ++m_processEnds;
    m_trouble = true;
    m_unresponsiveSince = -1;
    const bool quick = m_lastRecovery >= 0 && now - m_lastRecovery <= kQuickCrash;
    m_crashStreak = quick ? m_crashStreak + 1 : 0;
    m_dueAfterCrash = true;
    m_due = now + (m_crashStreak == 0 ? 0 : Doubled(kFirstCrashDelay, m_crashStreak - 1, kLongestCrashDelay));
}

void TSiteHealth::LoadFailed(int64_t now) {
    m_trouble = true;
    m_dueAfterCrash = false;
    m_due = now + Doubled(kFirstFailDelay, m_failStreak, kLongestFailDelay);
    ++m_failStreak;
}

void TSiteHealth::Loaded() {
    m_trouble = false;
    m_due = -1;
    m_dueAfterCrash = false;
    m_failStreak = 0;
}

void TSiteHealth::Unresponsive(int64_t now) {
    if (m_unresponsiveSince < 0) m_unresponsiveSince = now;
}

void TSiteHealth::Responsive() { m_unresponsiveSince = -1; }

bool TSiteHealth::TakeDueReload(int64_t now) {
    if (m_due < 0 || now < m_due) return false;
    m_due = -1;
    if (m_dueAfterCrash) m_lastRecovery = now;
    m_dueAfterCrash = false;
    return true;
}

bool TSiteHealth::TakeHung(int64_t now, int64_t limit) {
    if (m_unresponsiveSince < 0 || now - m_unresponsiveSince < limit) return false;
    m_unresponsiveSince = -1;
    return true;
}

}  // namespace controller
