// A screen's pause and its way home.
#include "app/PauseClock.h"

#include <algorithm>

namespace app {

bool PauseClock::Input(int64_t now, int seconds) {
    m_lastInput = now;
    m_sentHome = false;
    if (seconds <= 0) return false;
    const bool was = Paused(now);
    m_pausedUntil = now + int64_t(seconds) * 1000;
    return !was;
}

void PauseClock::Pause(int64_t now, int seconds) { m_pausedUntil = now + int64_t(std::max(seconds, 1)) * 1000; }

int PauseClock::SecondsLeft(int64_t now) const { return Paused(now) ? int((m_pausedUntil - now + 999) / 1000) : 0; }

bool PauseClock::HomeDue(int64_t now, int seconds) {
    // Once for each stretch without input: a home that leads elsewhere (a
    // redirect) is not loaded again and again.
    if (seconds <= 0 || m_sentHome || now - m_lastInput < int64_t(seconds) * 1000) return false;
    m_sentHome = true;
    return true;
}

}  // namespace app
