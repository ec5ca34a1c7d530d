// What /proc tells about another process: its resident memory, when it
// started, and its id here when it knows itself under another id (a web
// process in the engine's sandbox has a process-id namespace of its own).
// Plain C++ without wx, so the web process extension builds it too.
#pragma once

#include <vector>

namespace desktop {

// Resident memory of process `pid` (0: this process) in bytes; -1 when it
// cannot be read (ended).
long long ResidentBytes(int pid);

// When process `pid` started, in clock ticks since boot (0 means this
// process); the same number inside and outside a process-id namespace. 0
// when it cannot be read.
unsigned long long ProcessStartTime(int pid = 0);

// The ids in this process's view of the processes that call themselves
// `ownPid` and started at `startTime`. Processes in sandboxes of their own
// may all call themselves by the same small id, and two started within the
// same clock tick are then more than one; none when there is no such process.
std::vector<int> OuterProcessIds(int ownPid, unsigned long long startTime);

// Whether the process is one of the engine's web processes (its name says
// so): the sandbox's helper processes may share a web process's inner id
// and its start time.
bool IsWebProcess(int pid);

}  // namespace desktop
