"""What the benchmark reads of a program's processes: the tree it started, its
memory (PSS) and processor time, what kind each process is; and how a program
is ended.
"""

import os
import signal
import subprocess
import time

def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except OSError:
            continue
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo.extend(children.get(p, []))
    return found


def pss_mb(pid):
    total = 0
    for p in descendants(pid):
        try:
            with open("/proc/%d/smaps_rollup" % p) as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            continue
    return total / 1024.0


def cpu_seconds(pid):
    ticks = os.sysconf("SC_CLK_TCK")
    times = {}
    for p in descendants(pid):
        try:
            with open("/proc/%d/stat" % p) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            times[p] = (int(fields[11]) + int(fields[12])) / ticks
        except OSError:
            continue
    return times


def kind(pid):
    """What a process is: its name, and for Chromium's helpers their --type."""
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            # Chromium rewrites its command line into one string with spaces.
            args = f.read().decode(errors="replace").replace("\0", " ").split()
    except OSError:
        return "?"
    name = os.path.basename(args[0]) if args and args[0] else "?"
    types = [a.split("=", 1)[1] for a in args if a.startswith("--type=")]
    return name + (" " + types[0] if types else "")


def idle_cpu(pid, seconds):
    """Processor time over `seconds`: in all, and by kind of process."""
    before = cpu_seconds(pid)
    time.sleep(seconds)
    after = cpu_seconds(pid)
    by_kind = {}
    for p, t in after.items():
        k = kind(p)
        by_kind[k] = round(by_kind.get(k, 0.0) + t - before.get(p, 0.0), 2)
    return sum(t - before.get(p, 0.0) for p, t in after.items()), by_kind


def wait_until(condition, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


def processes_naming(text):
    """Processes whose command line holds `text` (a folder of this run's own)."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/cmdline" % entry, "rb") as f:
                    if text.encode() in f.read():
                        found.append(int(entry))
            except OSError:
                continue
    return found


def stop(process, home):
    # Only what this run started: the program's own process tree, and helpers
    # that left it (Chromium's crash handler) but carry this run's folder.
    started = set(descendants(process.pid)) | set(processes_naming(home))
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    time.sleep(0.5)
    for pid in (started | set(processes_naming(home))) - {process.pid}:
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    time.sleep(0.5)
