#!/usr/bin/python3
"""Benchmark: Tab Carousel and Debian's Chromium holding the same N local
dashboard pages, measured the same way.

A loopback server started here serves the pages and takes their reports: each
page reports when it has loaded, every timer tick, and the first animation
frame after it was brought to the front at full size. Times are taken from the
pages' own clocks (epoch milliseconds), which share the machine's clock with
this script. Memory is the PSS of the program and of every process it started;
processor time is user + system time of the same processes.

Every size is measured in four conditions, each program right after the other:
each page its own site or all pages on one site, and with or without the
accessibility bus (NO_AT_BRIDGE=1 for both programs). With the bus our tabs are
found through the accessibility tree; without it, where the same tabs were
found with the bus. The whole set is repeated (--runs) and each figure is the
median with the range over the runs.

Run through `make bench`; it needs a display (xvfb-run gives one) and a session
bus for the accessibility tree.
"""
import argparse
import ctypes
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import scale
from pages import Reports, start_server
from procs import descendants, idle_cpu, pss_mb, stop, wait_until
from tables import add_extra, ratios, table

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

class XTest:
    """Input events straight through the XTest extension: no helper process
    between taking the time and sending the event."""

    def __init__(self):
        self.x = ctypes.CDLL("libX11.so.6")
        self.t = ctypes.CDLL("libXtst.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XStringToKeysym.restype = ctypes.c_ulong
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.t.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                ctypes.c_ulong]
        self.t.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.t.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.d = self.x.XOpenDisplay(None)
        if not self.d:
            raise SystemExit("no display")

    def move(self, x, y):
        self.t.XTestFakeMotionEvent(self.d, -1, int(x), int(y), 0)
        self.x.XFlush(self.d)

    def click(self, x, y):
        self.move(x, y)
        time.sleep(0.05)
        self.t.XTestFakeButtonEvent(self.d, 1, 1, 0)
        self.t.XTestFakeButtonEvent(self.d, 1, 0, 0)
        self.x.XFlush(self.d)

    def keys(self, *names):
        codes = [self.x.XKeysymToKeycode(self.d, self.x.XStringToKeysym(n.encode())) for n in names]
        for c in codes:
            self.t.XTestFakeKeyEvent(self.d, c, 1, 0)
        for c in reversed(codes):
            self.t.XTestFakeKeyEvent(self.d, c, 0, 0)
        self.x.XFlush(self.d)


class Ours:
    name = "Tab Carousel"

    def __init__(self, binary, env_extra, settings=None, name=None):
        self.binary = binary
        self.env_extra = env_extra
        self.settings = settings or {}
        if name:
            self.name = name
        self.base = "Tab Carousel"  # per extra site: against N = 1 of this
        self.known_points = {}  # n: tab centres found through the bus (None: out of sight)

    def start(self, urls, home, env_extra):
        os.makedirs(os.path.join(home, ".config", "Quillon"), exist_ok=True)
        os.makedirs(os.path.join(home, "run"), mode=0o700, exist_ok=True)
        titles = ",".join("Site%d" % i for i in range(len(urls)))
        with open(os.path.join(home, ".config", "Quillon", "TabCarousel.conf"), "w") as f:
            f.write("[Settings]\n%s[Sites]\nTitles=%s\nUrls=%s\n[Forms]\nfrmMainTop=0\nfrmMainLeft=0\n"
                    "frmMainWidth=1200\nfrmMainHeight=800\n" % (
                        "".join("%s=%s\n" % kv for kv in self.settings.items()), titles, ",".join(urls)))
        env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=os.path.join(home, "run"), **self.env_extra, **env_extra)
        env.pop("XDG_CONFIG_HOME", None)
        return subprocess.Popen([self.binary], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def find_tabs(self, process, n):
        """Centres of the tabs through the accessibility tree; a tab scrolled
        out of the tab strip (many sites) gets None."""
        import pyatspi
        tabs, strips = [], []

        def walk(node):
            for i in range(node.childCount):
                try:
                    child = node.getChildAtIndex(i)
                    if child is None:
                        continue
                    role = child.getRoleName()
                    if role == "page tab":
                        tabs.append(child)
                    elif role == "page tab list":
                        strips.append(child)
                    walk(child)
                except Exception:
                    continue

        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == process.pid:
                walk(app)
        if len(tabs) < n:
            return []
        strip = strips[0].queryComponent().getExtents(pyatspi.DESKTOP_COORDS) if strips else None
        points = []
        for tab in tabs[:n]:
            box = tab.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            inside = box.width > 0 and box.height > 0 and (
                strip is None or (box.x >= strip.x and box.x + box.width <= strip.x + strip.width))
            points.append((box.x + box.width // 2, box.y + box.height // 2) if inside else None)
        return points

    def prepare_switching(self, process, n, bus):
        if bus:
            points = self.find_tabs(process, n)
            if points:
                self.known_points[n] = points
        # Without the accessibility tree the tabs are where they were with it
        # (same window, same titles).
        self.points = self.known_points.get(n, [])
        return len(self.points) == n

    def locate_tabs(self, n):
        """Where the tabs are before any site has loaded (for clicks while the
        sites start): a start of its own on blank pages, with the bus, ended
        once they are found."""
        if n in self.known_points:
            return True
        home = tempfile.mkdtemp(prefix="tc-bench-")
        process = self.start(["about:blank"] * n, home, {})
        found = []
        try:
            # As soon as the window is up; later the tree can be slow to answer.
            wait_until(lambda: found.append(self.find_tabs(process, n)) or found[-1], 60)
            if found and found[-1]:
                self.known_points[n] = found[-1]
        finally:
            stop(process, home)
            shutil.rmtree(home, ignore_errors=True)
        return n in self.known_points

    def front_at_start(self, n):
        return 0

    def prepare_start_switching(self, n):
        self.points = self.known_points.get(n, [])  # found before the run

    def reachable(self, n):
        """Sites whose tab a click reaches without scrolling the tab strip."""
        return [i for i, p in enumerate(self.known_points.get(n, [])) if p is not None]

    def next_site(self, k, n):
        sites = self.reachable(n)
        return sites[(k + 1) % len(sites)]  # the first site is in front at start

    def switch_to(self, xtest, site):
        x, y = self.points[site]
        xtest.move(x, y)
        time.sleep(0.2)
        started = time.time() * 1000
        xtest.t.XTestFakeButtonEvent(xtest.d, 1, 1, 0)
        xtest.t.XTestFakeButtonEvent(xtest.d, 1, 0, 0)
        xtest.x.XFlush(xtest.d)
        return started


class Chromium:
    # What a wall display built on Chromium that keeps its background pages
    # live runs it with: no throttled timers, no backgrounded renderers.
    KEEP_LIVE = ["--disable-background-timer-throttling", "--disable-renderer-backgrounding",
                 "--disable-backgrounding-occluded-windows"]

    def __init__(self, kept_live=False):
        self.kept_live = kept_live
        self.name = "Chromium, kept live" if kept_live else "Chromium"
        self.base = self.name

    def start(self, urls, home, env_extra):
        profile = os.path.join(home, "bench-chromium-profile")
        args = ["chromium", "--no-sandbox", "--user-data-dir=" + profile, "--no-first-run",
                "--no-default-browser-check", "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--disable-default-apps", "--disable-extensions", "--password-store=basic",
                "--disable-features=Translate,MediaRouter,OptimizationHints,AutofillServerCommunication",
                "--metrics-recording-only", "--window-position=0,0", "--window-size=1200,800"] + \
            (self.KEEP_LIVE if self.kept_live else []) + urls
        return subprocess.Popen(args, env=dict(os.environ, HOME=home, **env_extra), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def prepare_switching(self, process, n, bus):
        return True

    def front_at_start(self, n):
        return n - 1  # the last tab given

    def prepare_start_switching(self, n):
        pass

    def reachable(self, n):
        return list(range(min(n, 8)))  # Ctrl+1..8

    def next_site(self, k, n):
        return k % min(n, 8)  # the last tab given is in front at start; Ctrl+1..8 reach the first eight

    def switch_to(self, xtest, site):
        xtest.move(600, 400)
        time.sleep(0.2)
        started = time.time() * 1000
        xtest.keys("Control_L", str(site + 1) if site < 8 else "9")
        return started


def switch_while_starting(browser, n, run, reports, xtest, count):
    """Clicks on tabs of sites that have loaded while the others still start:
    from the input event to the page's first frame at full size (ms), and how
    many clicks got no frame within 5 s."""
    times, missed = [], 0
    browser.prepare_start_switching(n)
    front = browser.front_at_start(n)
    reachable = set(browser.reachable(n))
    # From the first frame of the page in front: the window is up.
    if not wait_until(lambda: reports.find(run, "paint"), 60):
        return times, missed
    end = time.time() + 120
    while len(times) + missed < count and time.time() < end:
        loaded = {e[1] for e in reports.find(run, "load")}
        if len(loaded) >= n:
            break
        candidates = sorted((loaded & reachable) - {front})
        if not candidates:
            time.sleep(0.05)
            continue
        site = candidates[(len(times) + missed) % len(candidates)]
        begun = browser.switch_to(xtest, site)
        if wait_until(lambda: reports.find(run, "shown", site=site, after=begun), 5):
            times.append(min(e[3] for e in reports.find(run, "shown", site=site, after=begun)) - begun)
        else:
            missed += 1
        front = site
        time.sleep(0.3)
    return times, missed


def measure(browser, n, hosts, bus, reports, xtest, idle_seconds, switches, start_switches=0):
    run = "%s-%d-%d" % (browser.name.replace(" ", "").replace(",", ""), n, int(time.time() * 1000))
    urls = []
    for i in range(n):
        host, port = hosts[i % len(hosts)]
        urls.append("http://%s:%d/page?run=%s&site=%d" % (host, port, run, i))
    home = tempfile.mkdtemp(prefix="tc-bench-")
    result = {"n": n}
    env_extra = {} if bus else {"NO_AT_BRIDGE": "1"}
    started = time.time() * 1000
    process = browser.start(urls, home, env_extra)
    try:
        if start_switches and n > 1:
            times, missed = switch_while_starting(browser, n, run, reports, xtest, start_switches)
            result["start_switch_missed"] = missed
            if times:
                result["start_switch_ms"] = statistics.median(times)
                result["start_switch_max_ms"] = max(times)
                result["start_switch_count"] = len(times)
        loaded = wait_until(lambda: len({e[1] for e in reports.find(run, "load")}) == n, max(120, 5 * n))
        if not loaded:
            result["error"] = "only %d of %d sites loaded" % (len({e[1] for e in reports.find(run, "load")}), n)
            return result
        last = max(min(e[3] for e in reports.find(run, "load", site=i)) for i in range(n))
        result["loaded_s"] = (last - started) / 1000.0
        # The first frame of whichever page is in front; the others paint
        # only when they are brought to the front.
        painted = reports.find(run, "paint")
        if painted:
            result["paint_s"] = (min(e[3] for e in painted) - started) / 1000.0
        time.sleep(5)
        result["pss_mb"] = pss_mb(process.pid)
        result["processes"] = len(descendants(process.pid))
        tick_from = time.time() * 1000
        result["idle_cpu_s"], result["idle_cpu_by_kind"] = idle_cpu(process.pid, idle_seconds)
        tick_to = time.time() * 1000
        # Background pages keep their timers: ticks per site per second.
        rates = [len([e for e in reports.find(run, "tick", site=i, after=tick_from) if e[3] <= tick_to])
                 / ((tick_to - tick_from) / 1000.0) for i in range(n)]
        result["min_tick_rate"] = min(rates)
        if n > 1 and switches and browser.prepare_switching(process, n, bus):
            times = []
            for k in range(switches):
                site = browser.next_site(k, n)
                begun = browser.switch_to(xtest, site)
                if wait_until(lambda: reports.find(run, "shown", site=site, after=begun), 5):
                    times.append(min(e[3] for e in reports.find(run, "shown", site=site, after=begun)) - begun)
                time.sleep(1)
            if times:
                result["switch_ms"] = statistics.median(times)
                result["switch_count"] = len(times)
    finally:
        stop(process, home)
        shutil.rmtree(home, ignore_errors=True)
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "tabcarousel"))
    parser.add_argument("--sizes", default="1,10,20,64")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--idle", type=float, default=30)
    parser.add_argument("--switches", type=int, default=7)
    parser.add_argument("--start-switches", type=int, default=5,
                        help="clicks on tabs of loaded sites while the others start")
    parser.add_argument("--start-switch-sizes", default="64", help="the sizes at which to click while starting")
    parser.add_argument("--programs", default="ours,chromium,chromium-live",
                        help="ours, chromium (as it comes), chromium-live (kept live)")
    parser.add_argument("--layouts", default="sites,same-site", help="sites, same-site or both")
    parser.add_argument("--bus", default="yes,no", help="with (yes) and/or without (no) the accessibility bus")
    parser.add_argument("--shared", default="20:20,64:4", metavar="N:SITES,...",
                        help="at these N, also our program with SITES sites per web process ('' for none)")
    parser.add_argument("--env", action="append", default=[], help="NAME=VALUE for our program")
    parser.add_argument("--setting", action="append", default=[], help="NAME=VALUE in our [Settings]")
    parser.add_argument("--json", help="write the raw results here")
    parser.add_argument("--markdown", help="write the tables here")
    parser.add_argument("--start-sites", type=int, default=2000,
                        help="the start at scale (bench/scale.py) with this many sites first; 0: none")
    parser.add_argument("--tables-from", nargs="+", metavar="JSON",
                        help="measure nothing: the tables of earlier runs' raw results, taken together")
    args = parser.parse_args()
    if args.tables_from:
        rows = []
        for offset, name in enumerate(args.tables_from):
            with open(name) as f:
                for r in json.load(f):
                    r["run"] = "%d.%s" % (offset, r["run"])
                    rows.append(r)
        report(rows, len({r["run"] for r in rows}), args.markdown)
        return

    start_rows = []
    if args.start_sites and "ours" in args.programs.split(","):
        start_rows.append(scale.measure(args.binary, args.start_sites))
        print(json.dumps(start_rows[-1]), file=sys.stderr, flush=True)
    reports = Reports()
    sizes = [int(x) for x in args.sizes.split(",") if x]
    start_switch_sizes = {int(x) for x in args.start_switch_sizes.split(",") if x}
    layouts = args.layouts.split(",")
    buses = [b == "yes" for b in args.bus.split(",")]
    wanted = args.programs.split(",")
    # Site i comes from 127.0.0.i+1; all pages on one site come from the first.
    servers = [start_server(reports, "127.0.0.%d" % (i + 1)) for i in range(max(sizes, default=0))]
    hosts = {"sites": [s.server_address for s in servers], "same-site": [s.server_address for s in servers[:1]]}
    xtest = XTest()
    env_extra = dict(e.split("=", 1) for e in args.env)
    settings = dict(e.split("=", 1) for e in args.setting)
    ours = Ours(args.binary, env_extra, settings) if "ours" in wanted else None
    programs = [ours] if ours else []
    for name, live in (("chromium", False), ("chromium-live", True)):
        if name in wanted:
            if not shutil.which("chromium"):
                raise SystemExit("chromium is not installed")
            programs.append(Chromium(kept_live=live))
    shared = {}  # n: our program with several sites per web process
    for item in args.shared.split(","):
        if item and ours:
            n, per = (int(x) for x in item.split(":"))
            shared[n] = Ours(args.binary, env_extra, dict(settings, SitesPerWebProcess=str(per)),
                             name="Tab Carousel, %d sites per process" % per)
            shared[n].known_points = ours.known_points  # same window, same tabs
    rows = []
    for run in range(args.runs):
        for n in sizes:
            starting = args.start_switches if n in start_switch_sizes else 0
            if starting and ours and not ours.locate_tabs(n):
                print("the tabs of %d sites were not found; no clicks while starting" % n, file=sys.stderr)
                starting = 0
            for layout in layouts:
                # With the bus first: it finds our tabs for the run without it.
                for bus in sorted(buses, reverse=True):
                    these = programs + ([shared[n]] if n in shared and n > 1 else [])
                    for program in these:
                        r = measure(program, n, hosts[layout], bus, reports, xtest, args.idle, args.switches,
                                    starting)
                        r.update(program=program.name, base=program.base, run=run, layout=layout, bus=bus)
                        rows.append(r)
                        print(json.dumps(r), file=sys.stderr, flush=True)
                        if args.json:  # as it goes: a long run cut short keeps what it measured
                            with open(args.json, "w") as f:
                                json.dump(rows, f, indent=1)
    for server in servers:
        server.shutdown()
    report(rows, args.runs, args.markdown, start_rows)


def report(rows, runs, markdown, start_rows=()):
    add_extra(rows)
    out = "\n".join((["Start at scale (bench/scale.py):", "", scale.table(start_rows), ""] if start_rows else []) + [
        "%d run(s), each program right after the other in every condition; median (range)." % runs, "",
        table(rows).replace("| sites |", "| own sites |"), "",
        "Ours over Chromium as it comes (background tabs throttled), same run and condition:", "",
        ratios(rows, "Chromium").replace("| sites |", "| own sites |"), "",
        "Ours over Chromium kept live (%s), same run and condition:" % " ".join(Chromium.KEEP_LIVE), "",
        ratios(rows, "Chromium, kept live").replace("| sites |", "| own sites |"), ""])
    print(out)
    if markdown:
        with open(markdown, "w") as f:
            f.write(out)


if __name__ == "__main__":
    main()
