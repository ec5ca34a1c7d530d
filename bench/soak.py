#!/usr/bin/python3
"""Soak run: the program on 10 local sites, every site reloaded every 10 s and
the tabs stepping every 5 s, for 30 minutes (--hours for longer). Every minute
it samples the memory (PSS) of the program itself and of all its processes
(web, network, sandbox and helper processes), the web processes, the page
loads and every site's health as the program tells it on its D-Bus interface,
and reads the program's log for web processes ended by the memory limit.

At the end it prints the table and the growth of the total after the warm-up
(the first 15 minutes): the least-squares slope from the end of the warm-up to
the end in MB per hour, and the largest total. Limits: the slope at most 1 %
of the total per hour, no web process ended by the memory limit, no site in
trouble at the end, no more web processes than sites.

Run through `make soak` (`make soak HOURS=2`); it needs a display (xvfb-run
gives one) and a session bus for the health (dbus-run-session gives one).
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench  # noqa: E402
import pages  # noqa: E402
import procs  # noqa: E402

BUS_NAME = "example.quillon.tabcarousel"
OBJECT = "/example/quillon/tabcarousel"
# A site's states in trouble ("loaded" and "loading" are not).
TROUBLE = {"waiting to retry", "hung", "crashed"}


def memory_kb(pid, *fields):
    """The sum of these fields of the process's smaps_rollup."""
    total = 0
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.split(":")[0] in fields:
                    total += int(line.split()[1])
    except OSError:
        pass
    return total


def comm(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return ""


def health():
    """Every site's (state, failures) from the program's Health property, or
    None when the bus does not answer."""
    try:
        out = subprocess.run(["gdbus", "call", "--session", "--dest", BUS_NAME, "--object-path", OBJECT,
                              "--method", "org.freedesktop.DBus.Properties.Get", BUS_NAME, "Health"],
                             capture_output=True, text=True, timeout=10).stdout
    except (OSError, subprocess.TimeoutExpired):
        return None
    sites = re.findall(r"\('([^']*)', (?:int64 )?-?\d+, (?:uint32 )?(\d+)\)", out)
    return [(state, int(failures)) for state, failures in sites] or None


def slope_per_hour(points):
    """Least-squares slope of (minute, MB) points, in MB per hour."""
    if len(points) < 2:
        return 0.0
    n = len(points)
    mx = sum(x for x, _ in points) / n
    my = sum(y for _, y in points) / n
    sxx = sum((x - mx) ** 2 for x, _ in points)
    sxy = sum((x - mx) * (y - my) for x, y in points)
    return sxy / sxx * 60.0 if sxx else 0.0


HEADER = ["| minute | program PSS (MB) | all processes PSS (MB) | all processes private (MB) | processes |"
          " web processes | page loads | sites in trouble | failures |",
          "|---|---|---|---|---|---|---|---|---|"]


def write_table(path, rows, summary):
    lines = HEADER + ["| %g | %.1f | %.0f | %.0f | %d | %d | %d | %s | %s |" % r for r in rows]
    text = "\n".join(lines + [""] + summary) + "\n"
    if path:
        with open(path + ".part", "w") as f:
            f.write(text)
        os.replace(path + ".part", path)
    return text


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--binary", default=os.path.join(bench.ROOT, "build", "tabcarousel"))
    parser.add_argument("--sites", type=int, default=10)
    parser.add_argument("--hours", type=float, default=0.5)
    parser.add_argument("--warmup", type=float, default=15, help="minutes left out of the slope")
    parser.add_argument("--reload", type=int, default=10, help="seconds between reloads of every site")
    parser.add_argument("--cycle", type=int, default=5, help="seconds between tab steps")
    parser.add_argument("--sample", type=float, default=60, help="seconds between samples")
    parser.add_argument("--markdown", help="write the table here, rewritten at every sample")
    args = parser.parse_args()
    samples = int(round(args.hours * 3600 / args.sample))

    reports = pages.Reports()
    servers = [pages.start_server(reports, "127.0.0.%d" % (i + 1)) for i in range(args.sites)]
    run = "soak-%d" % int(time.time())
    urls = ["http://%s:%d/page?run=%s&site=%d" % (servers[i].server_address + (run, i)) for i in range(args.sites)]
    home = tempfile.mkdtemp(prefix="tc-soak-")
    os.makedirs(os.path.join(home, ".config", "Quillon"))
    os.makedirs(os.path.join(home, "run"), mode=0o700)
    with open(os.path.join(home, ".config", "Quillon", "TabCarousel.conf"), "w") as f:
        f.write("[Settings]\nTimerRefreshEnabled=1\nTimerRefreshInterval=%d\nTimerCycleEnabled=1\n"
                "TimerCycleInterval=%d\n[Sites]\nTitles=%s\nUrls=%s\n[Forms]\nfrmMainTop=0\nfrmMainLeft=0\n"
                % (args.reload, args.cycle, ",".join("Site%d" % i for i in range(args.sites)), ",".join(urls)))
    env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=os.path.join(home, "run"))
    env.pop("XDG_CONFIG_HOME", None)
    log_path = os.path.join(home, "program.log")
    log = open(log_path, "w")
    process = subprocess.Popen([args.binary], env=env, stdout=log, stderr=subprocess.STDOUT)
    rows, summary = [], []
    most_web = 0
    memory_ends = []
    states = None
    ok = False
    try:
        start = time.time()
        for sample in range(samples + 1):
            target = start + sample * args.sample
            while time.time() < target:
                # The process count is watched between samples too.
                web = [p for p in procs.descendants(process.pid) if comm(p) == "WebKitWebProces"]
                most_web = max(most_web, len(web))
                if process.poll() is not None:
                    raise SystemExit("the program ended (exit code %s)" % process.returncode)
                time.sleep(min(1.0, max(0.0, target - time.time())))
            tree = procs.descendants(process.pid)
            web = [p for p in tree if comm(p) == "WebKitWebProces"]
            most_web = max(most_web, len(web))
            with open(log_path, errors="replace") as f:
                memory_ends = [line.strip() for line in f if "over the memory limit" in line]
            states = health()
            not_loaded = "-" if states is None else str(sum(1 for s, _ in states if s in TROUBLE))
            failures = "-" if states is None else str(sum(f for _, f in states))
            rows.append((sample * args.sample / 60.0, memory_kb(process.pid, "Pss") / 1024.0,
                         sum(memory_kb(p, "Pss") for p in tree) / 1024.0,
                         sum(memory_kb(p, "Private_Clean", "Private_Dirty") for p in tree) / 1024.0, len(tree), len(web),
                         len({(e[1], e[3]) for e in reports.find(run, "load")}), not_loaded, failures))
            print("minute %g: program PSS %.1f MB, all %.0f MB (private %.0f MB) in %d processes, %d web processes, %d loads, "
                  "%s sites in trouble, %s failures" % rows[-1], file=sys.stderr, flush=True)
            write_table(args.markdown, rows, [])
        after = [(r[0], r[2]) for r in rows if r[0] >= args.warmup]
        slope = slope_per_hour(after)
        program_slope = slope_per_hour([(r[0], r[1]) for r in rows if r[0] >= args.warmup])
        # PSS splits shared pages among every process that maps them, other
        # programs' too: private memory is this program's alone.
        private_slope = slope_per_hour([(r[0], r[3]) for r in rows if r[0] >= args.warmup])
        largest = max(rows, key=lambda r: r[2])
        total = statistics.mean([y for _, y in after]) if after else rows[-1][2]
        troubled = [] if states is None else [i for i, (s, _) in enumerate(states) if s in TROUBLE]
        summary = [
            "%d sites, every site reloaded every %d s, the tabs stepping every %d s, for %g hours; a sample every"
            " %g s." % (args.sites, args.reload, args.cycle, args.hours, args.sample),
            "",
            "- All processes, from minute %g to the end (least squares): %+.1f MB per hour, %+.2f %% of the"
            " total (%.0f MB on average) per hour." % (after[0][0] if after else 0, slope, 100 * slope / total,
                                                      total),
            "- The program itself over the same minutes: %+.2f MB per hour." % program_slope,
            "- Private memory of all processes (not shared with any other process) over the same minutes: %+.1f MB"
            " per hour." % private_slope,
            "- Largest total: %.0f MB (minute %g); the program itself at most %.1f MB." % (
                largest[2], largest[0], max(r[1] for r in rows)),
            "- Most web processes at any moment: %d for %d sites." % (most_web, args.sites),
            "- Web processes ended by the memory limit: %d%s" % (
                len(memory_ends), "." if not memory_ends else ": " + memory_ends[0]),
            "- Sites in trouble at the end: %s." % (
                "unknown (no answer on the bus)" if states is None else
                ", ".join("%d (%s)" % (i + 1, states[i][0]) for i in troubled) or "none"),
        ]
        ok = (slope <= 0.01 * total and not memory_ends and states is not None and not troubled
              and most_web <= args.sites)
        summary += ["", "Limits met." if ok else "LIMITS NOT MET."]
    finally:
        procs.stop(process, home)
        log.close()
        for server in servers:
            server.shutdown()
        shutil.rmtree(home, ignore_errors=True)
    print(write_table(args.markdown, rows, summary), end="")
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
