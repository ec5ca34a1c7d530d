// A screen's clock of a person's input: cycling pauses for a while after
// input, and the sites go back home after a longer while without any.
// Times are milliseconds of the steady clock. No windows here.
#pragma once

#include <cstdint>

namespace app {

class PauseClock {
public:
    explicit PauseClock(int64_t start) : m_lastInput(start) {}

    // A person's input at `now`: a pause of `seconds` (0: none) starts, or
    // starts again. True when the screen was not paused before.
    bool Input(int64_t now, int seconds);
    // A pause asked for from outside (at least a second), and its end.
    void Pause(int64_t now, int seconds);
    void Resume() { m_pausedUntil = -1; }
    bool Paused(int64_t now) const { return m_pausedUntil >= 0 && now < m_pausedUntil; }
    // Seconds of the pause left, rounded up (0: not paused).
    int SecondsLeft(int64_t now) const;
    // Whether the sites go home now: `seconds` (0: never) have passed without
    // input; once for each stretch without input.
    bool HomeDue(int64_t now, int seconds);

private:
    int64_t m_pausedUntil = -1;  // -1: not paused
    int64_t m_lastInput;
    bool m_sentHome = false;  // the sites went home since that input
};

}  // namespace app
