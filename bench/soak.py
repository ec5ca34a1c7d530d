#!/usr/bin/python3
"""Soak run: the program on 10 local sites with every site reloaded every
second and the tabs stepping every second, for 30 minutes. Every minute it
samples the program's own memory, the number of web processes and their total
memory, and at the end checks the two limits: no more web processes than
sites plus the engine's helpers, and the program's own memory growing less
than 10 MB between minute 5 and the end.

Run through `make soak`; it needs a display (xvfb-run gives one).
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench  # noqa: E402


def memory_kb(pid, field):
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def comm(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return ""


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--binary", default=os.path.join(bench.ROOT, "build", "tabcarousel"))
    parser.add_argument("--sites", type=int, default=10)
    parser.add_argument("--minutes", type=int, default=30)
    parser.add_argument("--sample", type=float, default=60, help="seconds between samples")
    args = parser.parse_args()

    reports = bench.Reports()
    servers = [bench.start_server(reports, "127.0.0.%d" % (i + 1)) for i in range(args.sites)]
    run = "soak-%d" % int(time.time())
    urls = ["http://%s:%d/page?run=%s&site=%d" % (servers[i].server_address + (run, i)) for i in range(args.sites)]
    home = tempfile.mkdtemp(prefix="tc-soak-")
    os.makedirs(os.path.join(home, ".config", "Quillon"))
    os.makedirs(os.path.join(home, "run"), mode=0o700)
    with open(os.path.join(home, ".config", "Quillon", "TabCarousel.conf"), "w") as f:
        f.write("[Settings]\nTimerRefreshEnabled=1\nTimerRefreshInterval=1\nTimerCycleEnabled=1\n"
                "TimerCycleInterval=1\n[Sites]\nTitles=%s\nUrls=%s\n[Forms]\nfrmMainTop=0\nfrmMainLeft=0\n"
                % (",".join("Site%d" % i for i in range(args.sites)), ",".join(urls)))
    env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=os.path.join(home, "run"))
    env.pop("XDG_CONFIG_HOME", None)
    process = subprocess.Popen([args.binary], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    rows = []
    most_web = 0
    try:
        start = time.time()
        for minute in range(args.minutes + 1):
            target = start + minute * args.sample
            while time.time() < target:
                # The process count is watched between samples too.
                web = [p for p in bench.descendants(process.pid) if comm(p) == "WebKitWebProces"]
                most_web = max(most_web, len(web))
                if process.poll() is not None:
                    raise SystemExit("the program ended (exit code %s)" % process.returncode)
                time.sleep(min(1.0, max(0.0, target - time.time())))
            tree = bench.descendants(process.pid)
            web = [p for p in tree if comm(p) == "WebKitWebProces"]
            helpers = [p for p in tree if p != process.pid and comm(p) != "WebKitWebProces"]
            most_web = max(most_web, len(web))
            loads = len(reports.find(run, "load"))
            rows.append((minute, memory_kb(process.pid, "Pss") / 1024.0, memory_kb(process.pid, "Rss") / 1024.0,
                         len(web), len(helpers), sum(memory_kb(p, "Pss") for p in web) / 1024.0, loads))
            print("minute %2d: program PSS %.1f MB RSS %.1f MB, %d web processes (%d helpers) %.0f MB, %d loads"
                  % rows[-1], file=sys.stderr, flush=True)
    finally:
        bench.stop(process)
        for server in servers:
            server.shutdown()
        shutil.rmtree(home, ignore_errors=True)

    print("| minute | program PSS (MB) | program RSS (MB) | web processes | helpers | web PSS (MB) | page loads |")
    print("|---|---|---|---|---|---|---|")
    for r in rows:
        print("| %d | %.1f | %.1f | %d | %d | %.0f | %d |" % r)
    base = next((r for r in rows if r[0] == min(5, args.minutes)), rows[0])
    growth = rows[-1][1] - base[1]
    print()
    print("Most web processes at any moment: %d for %d sites." % (most_web, args.sites))
    print("Program PSS from minute %d to %d: %+.1f MB." % (base[0], rows[-1][0], growth))
    ok = most_web <= args.sites and growth < 10
    print("Limits met." if ok else "LIMITS NOT MET.")
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
