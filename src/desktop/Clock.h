// The program's clocks: one steady clock in milliseconds for every interval,
// deadline and hang limit, and the wall clock for the times people read.
// Tests pass clocks of their own.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>

namespace desktop {

// Milliseconds of the system's monotonic clock (never set back, and not
// moved by a change of the wall clock).
int64_t SteadyMilliseconds();

class Clock {
public:
    using Steady = std::function<int64_t()>;
    using Wall = std::function<std::time_t()>;
    // Empty functions stand for the real clocks.
    explicit Clock(Steady steady = {}, Wall wall = {});

    int64_t Now() const;
    std::time_t WallNow() const;
    // A steady time in Unix seconds, from the pair of readings taken when the
    // clock was made: the same moment always reads the same second.
    int64_t UnixTime(int64_t steady) const;
    std::time_t Started() const { return m_wallAtStart; }

private:
    Steady m_steady;
    Wall m_wall;
    std::time_t m_wallAtStart = 0;
    int64_t m_steadyAtStart = 0;
};

}  // namespace desktop
