// Reads /proc/PID/statm, stat and status; see ProcessInfo.h.
#include "desktop/ProcessInfo.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace desktop {

namespace {

// A file of /proc/PID, of /proc/self for 0; no file for a negative id.
std::string ProcFile(int pid, const char* name) {
    if (pid < 0) return std::string();
    return (pid > 0 ? "/proc/" + std::to_string(pid) : std::string("/proc/self")) + "/" + name;
}

// The innermost id in the NSpid line of /proc/PID/status: the one the
// process knows itself by. 0 when unknown.
int OwnProcessId(int pid) {
    std::ifstream status(ProcFile(pid, "status"));
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("NSpid:", 0) != 0) continue;
        const size_t last = line.find_last_of(" \t");
        return last == std::string::npos ? 0 : std::atoi(line.c_str() + last + 1);
    }
    return 0;
}

}  // namespace

bool IsWebProcess(int pid) {
    std::ifstream comm(ProcFile(pid, "comm"));
    std::string name;
    std::getline(comm, name);
    return name.rfind("WebKitWebProces", 0) == 0;  // the kernel keeps 15 characters
}

long long ResidentBytes(int pid) {
    std::ifstream statm(ProcFile(pid, "statm"));
    long long size = 0, resident = -1;
    if (!(statm >> size >> resident)) return -1;
    return resident * sysconf(_SC_PAGESIZE);
}

unsigned long long ProcessStartTime(int pid) {
    std::ifstream stat(ProcFile(pid, "stat"));
    std::string line;
    if (!std::getline(stat, line)) return 0;
    // The name in parentheses may hold spaces and parentheses itself.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    // Fields 3 (state) to 21 come before the start time, field 22.
    for (int i = 3; i <= 21; ++i) fields >> field;
    unsigned long long start = 0;
    fields >> start;
    return start;
}

std::vector<int> OuterProcessIds(int ownPid, unsigned long long startTime) {
    std::vector<int> found;
    if (ownPid <= 0 || startTime == 0) return found;
    // Outside any sandbox both see the same id.
    if (ProcessStartTime(ownPid) == startTime && OwnProcessId(ownPid) == ownPid) found.push_back(ownPid);
    DIR* proc = opendir("/proc");
    if (!proc) return found;
    while (dirent* entry = readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0 || pid == ownPid) continue;
        if (OwnProcessId(pid) == ownPid && ProcessStartTime(pid) == startTime) found.push_back(pid);
    }
    closedir(proc);
    return found;
}

}  // namespace desktop
