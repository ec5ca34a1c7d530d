#!/usr/bin/python3
"""Benchmark: Tab Carousel and Debian's Chromium holding the same N local
dashboard pages, measured the same way.

A loopback server started here serves the pages and takes their reports: each
page reports when it has loaded, every timer tick, and the first animation
frame after it was brought to the front at full size. Times are taken from the
pages' own clocks (epoch milliseconds), which share the machine's clock with
this script. Memory is the PSS of the program and of every process it started;
processor time is user + system time of the same processes.

Run through `make bench`; it needs a display (xvfb-run gives one) and a session
bus for the accessibility tree that finds our tabs.
"""
import argparse
import ctypes
import http.server
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Dashboard %(site)d</title>
<style>
body { font: 14px sans-serif; margin: 12px; background: #f4f6f8; }
table { border-collapse: collapse; } td, th { border: 1px solid #bbb; padding: 2px 6px; }
#clock { font-size: 32px; }
</style></head>
<body>
<h1>Dashboard %(site)d</h1>
<div id="clock"></div>
<canvas id="chart" width="600" height="200"></canvas>
<table id="table"></table>
<script>
const run = "%(run)s", site = %(site)d;
function now() { return performance.timeOrigin + performance.now(); }
function report(event) {
  fetch("/report?run=" + run + "&site=" + site + "&event=" + event + "&t=" + now(), {cache: "no-store"});
}
const table = document.getElementById("table");
for (let r = 0; r < 40; r++) {
  const row = table.insertRow();
  for (let c = 0; c < 8; c++) row.insertCell().textContent = "r" + r + "c" + c;
}
const chart = document.getElementById("chart").getContext("2d");
let ticks = 0;
function draw() {
  chart.fillStyle = "#fff"; chart.fillRect(0, 0, 600, 200);
  chart.strokeStyle = "hsl(" + (site * 37 %% 360) + ",70%%,40%%)"; chart.beginPath();
  for (let x = 0; x < 600; x += 4) chart.lineTo(x, 100 + 80 * Math.sin((x + ticks * 20) / 40));
  chart.stroke();
  document.getElementById("clock").textContent = new Date().toLocaleTimeString();
  const cell = table.rows[ticks %% 40].cells[ticks %% 8];
  cell.textContent = String(ticks);
}
setInterval(() => { ticks++; draw(); report("tick"); }, 1000);
draw();
function shownCheck() {
  if (document.visibilityState === "visible" && window.innerHeight > 200)
    requestAnimationFrame(() => report("shown"));
}
addEventListener("resize", shownCheck);
document.addEventListener("visibilitychange", shownCheck);
addEventListener("load", () => report("load"));
</script>
</body></html>
"""


class Reports:
    def __init__(self):
        self.lock = threading.Lock()
        self.events = []  # (run, site, event, page time in ms)

    def add(self, run, site, event, t):
        with self.lock:
            self.events.append((run, site, event, t))

    def find(self, run, event, site=None, after=0.0):
        with self.lock:
            return [e for e in self.events
                    if e[0] == run and e[2] == event and (site is None or e[1] == site) and e[3] >= after]


def start_server(reports, address="127.0.0.1"):
    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            url = urllib.parse.urlparse(self.path)
            q = dict(urllib.parse.parse_qsl(url.query))
            if url.path == "/page":
                body = (PAGE % {"run": q.get("run", ""), "site": int(q.get("site", "0"))}).encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
            elif url.path == "/report":
                reports.add(q.get("run"), int(q.get("site", "-1")), q.get("event"), float(q.get("t", "0")))
                body = b""
                self.send_response(204)
            else:
                body = b""
                self.send_response(404)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            self.wfile.write(body)

    class Server(http.server.ThreadingHTTPServer):
        daemon_threads = True

        def handle_error(self, request, client_address):
            pass  # a page reloaded mid-report drops its connection; nothing to see

    server = Server((address, 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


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


def idle_cpu(pid, seconds):
    before = cpu_seconds(pid)
    time.sleep(seconds)
    after = cpu_seconds(pid)
    return sum(t - before.get(p, 0.0) for p, t in after.items())


def wait_until(condition, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    # Helper processes of a killed parent must not live on into the next run.
    subprocess.run(["pkill", "-f", "WebKitWebProcess|WebKitNetworkProcess|bench-chromium-profile"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1)


class Ours:
    name = "Tab Carousel"

    def __init__(self, binary, env_extra):
        self.binary = binary
        self.env_extra = env_extra

    def start(self, urls, home):
        os.makedirs(os.path.join(home, ".config", "Quillon"), exist_ok=True)
        os.makedirs(os.path.join(home, "run"), mode=0o700, exist_ok=True)
        titles = ",".join("Site%d" % i for i in range(len(urls)))
        with open(os.path.join(home, ".config", "Quillon", "TabCarousel.conf"), "w") as f:
            f.write("[Sites]\nTitles=%s\nUrls=%s\n[Forms]\nfrmMainTop=0\nfrmMainLeft=0\n"
                    "frmMainWidth=1200\nfrmMainHeight=800\n" % (titles, ",".join(urls)))
        env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=os.path.join(home, "run"), **self.env_extra)
        env.pop("XDG_CONFIG_HOME", None)
        return subprocess.Popen([self.binary], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def prepare_switching(self, process, n):
        import pyatspi
        tabs = []

        def walk(node):
            for i in range(node.childCount):
                try:
                    child = node.getChildAtIndex(i)
                    if child is None:
                        continue
                    if child.getRoleName() == "page tab":
                        tabs.append(child)
                    walk(child)
                except Exception:
                    continue

        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == process.pid:
                walk(app)
        self.points = []
        for tab in tabs[:n]:
            box = tab.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            self.points.append((box.x + box.width // 2, box.y + box.height // 2))
        return len(self.points) == n

    def next_site(self, k, n):
        return (k + 1) % n  # the first site is in front at start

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
    name = "Chromium"

    def start(self, urls, home):
        profile = os.path.join(home, "bench-chromium-profile")
        args = ["chromium", "--no-sandbox", "--user-data-dir=" + profile, "--no-first-run",
                "--no-default-browser-check", "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--disable-default-apps", "--disable-extensions", "--password-store=basic",
                "--disable-features=Translate,MediaRouter,OptimizationHints,AutofillServerCommunication",
                "--metrics-recording-only", "--window-position=0,0", "--window-size=1200,800"] + urls
        return subprocess.Popen(args, env=dict(os.environ, HOME=home), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def prepare_switching(self, process, n):
        return True

    def next_site(self, k, n):
        return k % min(n, 8)  # the last tab given is in front at start; Ctrl+1..8 reach the first eight

    def switch_to(self, xtest, site):
        xtest.move(600, 400)
        time.sleep(0.2)
        started = time.time() * 1000
        xtest.keys("Control_L", str(site + 1) if site < 8 else "9")
        return started


def measure(browser, n, servers, reports, xtest, idle_seconds, switches):
    run = "%s-%d-%d" % (browser.name.replace(" ", ""), n, int(time.time() * 1000))
    urls = []
    for i in range(n):
        host, port = servers[i % len(servers)].server_address
        urls.append("http://%s:%d/page?run=%s&site=%d" % (host, port, run, i))
    home = tempfile.mkdtemp(prefix="tc-bench-")
    result = {"n": n}
    started = time.time() * 1000
    process = browser.start(urls, home)
    try:
        loaded = wait_until(lambda: len({e[1] for e in reports.find(run, "load")}) == n, 120)
        if not loaded:
            result["error"] = "only %d of %d sites loaded" % (len({e[1] for e in reports.find(run, "load")}), n)
            return result
        last = max(min(e[3] for e in reports.find(run, "load", site=i)) for i in range(n))
        result["loaded_s"] = (last - started) / 1000.0
        time.sleep(5)
        result["pss_mb"] = pss_mb(process.pid)
        result["processes"] = len(descendants(process.pid))
        tick_from = time.time() * 1000
        result["idle_cpu_s"] = idle_cpu(process.pid, idle_seconds)
        tick_to = time.time() * 1000
        # Background pages keep their timers: ticks per site per second.
        rates = [len([e for e in reports.find(run, "tick", site=i, after=tick_from) if e[3] <= tick_to])
                 / ((tick_to - tick_from) / 1000.0) for i in range(n)]
        result["min_tick_rate"] = min(rates)
        if n > 1 and switches and browser.prepare_switching(process, n):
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
        stop(process)
        shutil.rmtree(home, ignore_errors=True)
    return result


def fmt(value, pattern):
    return pattern % value if value is not None else "-"


def table(rows):
    lines = ["| N | Program | all loaded (s) | PSS total (MB) | per extra site (MB) | tab switch (ms) |"
             " CPU over idle (s) | slowest tick rate (/s) |",
             "|---|---|---|---|---|---|---|---|"]
    base = {}
    for r in rows:
        if r["n"] == 1 and "pss_mb" in r:
            base[r["program"]] = r["pss_mb"]
    for r in rows:
        extra = None
        if r["n"] > 1 and r["program"] in base and "pss_mb" in r:
            extra = (r["pss_mb"] - base[r["program"]]) / (r["n"] - 1)
        if "error" in r:
            lines.append("| %d | %s | %s | | | | | |" % (r["n"], r["program"], r["error"]))
            continue
        lines.append("| %d | %s | %s | %s | %s | %s | %s | %s |" % (
            r["n"], r["program"], fmt(r.get("loaded_s"), "%.2f"), fmt(r.get("pss_mb"), "%.0f"),
            fmt(extra, "%.1f"), fmt(r.get("switch_ms"), "%.1f"), fmt(r.get("idle_cpu_s"), "%.2f"),
            fmt(r.get("min_tick_rate"), "%.2f")))
    return "\n".join(lines)


def ratios(rows):
    lines = ["| N | all loaded | PSS total | tab switch | CPU over idle |", "|---|---|---|---|---|"]
    by = {(r["program"], r["n"]): r for r in rows}
    for n in sorted({r["n"] for r in rows}):
        ours, theirs = by.get(("Tab Carousel", n)), by.get(("Chromium", n))
        if not ours or not theirs:
            continue

        def ratio(key):
            a, b = ours.get(key), theirs.get(key)
            return "%.2f" % (a / b) if a is not None and b else "-"

        lines.append("| %d | %s | %s | %s | %s |" % (n, ratio("loaded_s"), ratio("pss_mb"), ratio("switch_ms"),
                                                     ratio("idle_cpu_s")))
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "tabcarousel"))
    parser.add_argument("--sizes", default="1,10,20")
    parser.add_argument("--idle", type=float, default=30)
    parser.add_argument("--switches", type=int, default=7)
    parser.add_argument("--programs", default="ours,chromium")
    parser.add_argument("--env", action="append", default=[], help="NAME=VALUE for our program")
    parser.add_argument("--json", help="write the raw results here")
    parser.add_argument("--same-site", action="store_true",
                        help="serve every page from 127.0.0.1 (by default site i comes from 127.0.0.i+1, "
                             "as different sites would)")
    args = parser.parse_args()

    reports = Reports()
    sizes = [int(x) for x in args.sizes.split(",")]
    hosts = 1 if args.same_site else max(sizes)
    servers = [start_server(reports, "127.0.0.%d" % (i + 1)) for i in range(hosts)]
    xtest = XTest()
    env_extra = dict(e.split("=", 1) for e in args.env)
    programs = []
    if "ours" in args.programs:
        programs.append(Ours(args.binary, env_extra))
    if "chromium" in args.programs:
        if not shutil.which("chromium"):
            raise SystemExit("chromium is not installed")
        programs.append(Chromium())
    rows = []
    for n in sizes:
        for program in programs:
            r = measure(program, n, servers, reports, xtest, args.idle, args.switches)
            r["program"] = program.name
            rows.append(r)
            print(json.dumps(r), file=sys.stderr, flush=True)
    for server in servers:
        server.shutdown()
    if args.json:
        with open(args.json, "w") as f:
            json.dump(rows, f, indent=1)
    print(table(rows))
    print()
    print("Ours over Chromium:")
    print()
    print(ratios(rows))


if __name__ == "__main__":
    main()
