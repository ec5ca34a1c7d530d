"""Start at scale: the program on thousands of sites that all show one small
loopback page, measured from outside.

- *window shown*: from launch until the main window is mapped;
- *end on SIGTERM*: from the signal to the program's exit, the signal sent at
  several moments of the start (the slowest of them is the row's figure);
- *own memory per site*: the program's own PSS (not its web processes') at
  the moment the window is shown, (at N - at 1) / (N - 1);
- *bus, slowest answer*: a property read over the session bus every 0.25 s
  from launch until the end of the minute, the slowest answer (a call before
  the program owns its name is answered at once by the bus, with an error);
- *own CPU in the first minute*: user + system time of the program's own
  process (its web processes apart) over the first 60 s;
- *not answering / ended as hung*: lines of the log within the first two
  minutes.

Used by bench.py (--start-sites); runs on its own too:
    dbus-run-session -- python3 bench/scale.py --binary build/tabcarousel --sites 2000
"""
import argparse
import http.server
import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time

from gi.repository import Gio, GLib

BUS_NAME = "example.quillon.tabcarousel"
BUS_PATH = "/example/quillon/tabcarousel"
PAGE = b"<!doctype html><title>Wall</title><p>One of many sites.</p>"


def serve():
    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(PAGE)))
            self.end_headers()
            self.wfile.write(PAGE)

    class Server(http.server.ThreadingHTTPServer):
        def handle_error(self, request, client_address):
            pass  # a page ended with the program, mid-answer: no news

    server = Server(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def own_pss_kb(pid):
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def own_cpu_seconds(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except OSError:
        return None


def window_shown(pid):
    found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name",
                            "Tab Carousel"], capture_output=True, text=True).stdout.split()
    return bool(found)


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


class BusProbe:
    """Reads the property Current every 0.25 s on its own thread; keeps the
    slowest answer."""

    def __init__(self):
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        self.slowest = 0.0
        self.calls = 0
        self.stopped = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.stopped.wait(0.25):
            began = time.time()
            try:
                self.bus.call_sync(BUS_NAME, BUS_PATH, "org.freedesktop.DBus.Properties", "Get",
                                   GLib.Variant("(ss)", (BUS_NAME, "Current")), None,
                                   Gio.DBusCallFlags.NO_AUTO_START, 30000, None)
            except GLib.Error:
                pass  # not (yet) owned: the bus answers for it at once
            self.slowest = max(self.slowest, time.time() - began)
            self.calls += 1

    def stop(self):
        self.stopped.set()
        self.thread.join()


class Start:
    """One start of the program on `n` sites in a fresh home."""

    def __init__(self, binary, n, url, settings=None):
        self.home = tempfile.mkdtemp(prefix="tc-scale-")
        config = os.path.join(self.home, ".config", "Quillon")
        os.makedirs(config)
        os.makedirs(os.path.join(self.home, "run"), mode=0o700)
        urls = ",".join("%s?site=%d" % (url, i) for i in range(n))
        titles = ",".join("S%d" % i for i in range(n))
        extra = "".join("%s=%s\n" % kv for kv in (settings or {}).items())
        with open(os.path.join(config, "TabCarousel.conf"), "w") as f:
            f.write("[Settings]\n%s[Sites]\nTitles=%s\nUrls=%s\n[Forms]\nfrmMainTop=0\nfrmMainLeft=0\n"
                    "frmMainWidth=1200\nfrmMainHeight=800\n" % (extra, titles, urls))
        env = dict(os.environ, HOME=self.home, XDG_RUNTIME_DIR=os.path.join(self.home, "run"))
        env.pop("XDG_CONFIG_HOME", None)
        subprocess.run(["xprop", "-root", "-remove", "AT_SPI_BUS"], check=False)
        self.log = open(os.path.join(self.home, "log"), "w+")
        self.started = time.time()
        self.process = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL, stderr=self.log)

    def wait_window(self, seconds):
        end = time.time() + seconds
        while time.time() < end and self.process.poll() is None:
            if window_shown(self.process.pid):
                return time.time() - self.started
            time.sleep(0.05)
        return None

    def end(self, seconds=60):
        """Seconds from SIGTERM to the exit, and the exit code (None: killed)."""
        sent = time.time()
        self.process.send_signal(signal.SIGTERM)
        try:
            code = self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            code = None
        return time.time() - sent, code

    def log_lines(self, text):
        self.log.flush()
        self.log.seek(0)
        return sum(text in line for line in self.log)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.log.close()
        shutil.rmtree(self.home, ignore_errors=True)


def measure(binary, n, end_moments=(0.5, "shown", 10.0), minute=60.0, watch=120.0, settings=None):
    server = serve()
    url = "http://127.0.0.1:%d/wall" % server.server_address[1]
    result = {"n": n, "load_before": load_average()}
    base = None
    try:
        one = Start(binary, 1, url, settings)
        try:
            if one.wait_window(60) is not None:
                time.sleep(0.5)
                base = own_pss_kb(one.process.pid)
        finally:
            one.end()
            one.close()
        # The long start: window, memory, bus, processor time, hang lines.
        probe = BusProbe()
        run = Start(binary, n, url, settings)
        try:
            result["window_s"] = run.wait_window(120)
            if result["window_s"] is not None:
                time.sleep(0.5)
                pss = own_pss_kb(run.process.pid)
                if pss is not None and base is not None:
                    result["own_kb_per_site"] = (pss - base) / (n - 1)
            time.sleep(max(0.0, run.started + minute - time.time()))
            result["own_cpu_first_minute_s"] = own_cpu_seconds(run.process.pid)
            time.sleep(max(0.0, run.started + watch - time.time()))
            result["not_answering"] = run.log_lines("not answering")
            result["ended_as_hung"] = run.log_lines("web process ended")
            result["end_after_watch_s"], result["exit_code"] = run.end()
        finally:
            probe.stop()
            run.close()
        result["bus_slowest_s"] = probe.slowest
        # The end at several moments of the start.
        ends = []
        for moment in end_moments:
            run = Start(binary, n, url, settings)
            try:
                if moment == "shown":
                    run.wait_window(120)
                else:
                    time.sleep(max(0.0, run.started + moment - time.time()))
                took, code = run.end()
                ends.append((moment, took, code))
            finally:
                run.close()
        result["ends"] = ends
        result["end_slowest_s"] = max(t for _, t, _ in ends)
        result["exit_codes"] = sorted({str(c) for _, _, c in ends})
    finally:
        server.shutdown()
    result["load_after"] = load_average()
    return result


def row(r):
    def f(key, pattern):
        return pattern % r[key] if r.get(key) is not None else "-"
    return "| %d | %s | %s | %s | %s | %s | %s | %s | %s | %s / %s |" % (
        r["n"], f("window_s", "%.2f"), f("end_slowest_s", "%.2f"), ",".join(r.get("exit_codes", [])),
        f("own_kb_per_site", "%.1f"), f("bus_slowest_s", "%.2f"), f("own_cpu_first_minute_s", "%.1f"),
        f("not_answering", "%d"), f("ended_as_hung", "%d"), r.get("load_before", "-"), r.get("load_after", "-"))


def table(rows):
    return "\n".join(["| N | window shown (s) | end on SIGTERM, slowest (s) | exit codes | own memory per site (KB) |"
                      " bus, slowest answer (s) | own CPU, first minute (s) | not answering (2 min) |"
                      " ended as hung (2 min) | load average before / after |",
                      "|---|---|---|---|---|---|---|---|---|---|"] + [row(r) for r in rows])


def main():
    parser = argparse.ArgumentParser(description="Tab Carousel's start on many sites")
    parser.add_argument("--binary", default=os.path.join(os.path.dirname(os.path.dirname(__file__)), "build",
                                                         "tabcarousel"))
    parser.add_argument("--sites", type=int, default=2000)
    parser.add_argument("--minute", type=float, default=60.0, help="seconds of the processor-time figure")
    parser.add_argument("--watch", type=float, default=120.0, help="seconds the log is watched for hang lines")
    args = parser.parse_args()
    r = measure(args.binary, args.sites, minute=args.minute, watch=max(args.watch, args.minute))
    print(r)
    print(table([r]))


if __name__ == "__main__":
    main()
