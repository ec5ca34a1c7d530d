#!/usr/bin/python3
"""End-to-end: the program as an unattended display runs it: the service
manager's notices on a socket the test owns, the metrics file read back and
checked by promtool, the screen saver held off in full screen, a stop of the
whole program for a minute, and a site that goes offline after it loaded."""
import os
import re
import signal
import socket
import subprocess
import sys
import textwrap
import threading
import time
import unittest

import pyatspi

import screenshot
from desktop import BINARY, ProgramTest, click, coloured, descendants, holds, keys, shot, wait_for, web_processes

# How long the program and its web processes stand still in the stop test:
# the issue asks for a minute.
STOPPED_SECONDS = 60
SCREEN = (1600, 1000)
BANNER = (48, 48, 48)


class NotifySocket:
    """A datagram socket in place of the service manager's: every message."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "notify")
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.socket.bind(self.path)
        self.socket.settimeout(0.2)
        self.messages = []  # (time received, line)
        self.running = True
        self.thread = threading.Thread(target=self.receive, daemon=True)
        self.thread.start()

    def receive(self):
        while self.running:
            try:
                data = self.socket.recv(4096)
            except socket.timeout:
                continue
            except OSError:
                return
            for line in data.decode().splitlines():
                self.messages.append((time.time(), line))

    def lines(self, prefix=""):
        return [line for _, line in list(self.messages) if line.startswith(prefix)]

    def times(self, line):
        return [at for at, text in list(self.messages) if text == line]

    def close(self):
        self.running = False
        self.thread.join()
        self.socket.close()


class ServiceManager(ProgramTest):
    def sites(self, server):
        return "[Sites]\nTitles=Red,Green\nUrls=%s,%s\n" % (server.url("red"), server.url("green"))

    def test_ready_status_watchdog_and_stopping_reach_the_service_manager(self):
        server = self.serve({n: coloured(n.capitalize(), n) for n in ("red", "green")})
        notify = NotifySocket(self.home.root)
        self.addCleanup(notify.close)
        self.home.write_settings(self.sites(server))
        p = self.start(env={"NOTIFY_SOCKET": notify.path, "WATCHDOG_USEC": "2000000"})
        self.assertTrue(wait_for(lambda: notify.lines("READY=1"), 10), notify.messages)
        self.assertEqual(len(notify.lines("READY=1")), 1)
        self.assertTrue(wait_for(lambda: "STATUS=2 sites, 2 loaded" in notify.lines("STATUS="), 15),
                        notify.lines("STATUS="))
        # Every half interval (1 s): each notice well within the 2 s a service
        # manager waits, and none sent in a burst.
        self.assertTrue(wait_for(lambda: len(notify.times("WATCHDOG=1")) >= 6, 30), notify.lines("WATCHDOG=1"))
        times = notify.times("WATCHDOG=1")[1:]
        gaps = [b - a for a, b in zip(times, times[1:])]
        self.assertTrue(all(gap < 2 for gap in gaps), gaps)
        self.assertGreaterEqual(sum(gaps) / len(gaps), 0.5, gaps)
        self.assertFalse(notify.lines("STOPPING=1"))
        self.end(p)
        self.assertTrue(wait_for(lambda: notify.lines("STOPPING=1"), 10), notify.messages[-5:])
        self.assertEqual(notify.lines()[-1], "STOPPING=1")

    def test_without_a_watchdog_interval_no_watchdog_notice_is_sent(self):
        server = self.serve({n: coloured(n.capitalize(), n) for n in ("red", "green")})
        notify = NotifySocket(self.home.root)
        self.addCleanup(notify.close)
        p = self.start(self.sites(server), env={"NOTIFY_SOCKET": notify.path})
        self.assertTrue(wait_for(lambda: notify.lines("READY=1"), 10))
        self.assertTrue(wait_for(lambda: notify.lines("STATUS=2 sites"), 15), notify.messages)
        # With a watchdog of 2 s, two notices would have come in this time.
        self.assertTrue(holds(lambda: notify.lines("WATCHDOG=1") == [], 3), notify.lines("WATCHDOG=1"))
        self.end(p)
        self.assertTrue(wait_for(lambda: notify.lines("STOPPING=1"), 10))


def metric(text, name, labels=""):
    """The value of one sample of the metrics file (None: not there)."""
    found = re.search(r"^%s%s (\S+)$" % (re.escape(name), re.escape(labels)), text, re.M)
    return float(found.group(1)) if found else None


class Metrics(ProgramTest):
    def test_the_metrics_file_tells_of_a_site_up_and_one_down_and_promtool_accepts_it(self):
        up = self.serve({"red": coloured("Red", "red")})
        down = self.serve({"green": coloured("Green", "green")})
        folder = os.path.join(self.home.root, "metrics")
        os.mkdir(folder)
        path = os.path.join(folder, "tabcarousel.prom")
        started = int(time.time())
        p = self.start('[Settings]\nMetricsFile=%s\n[Sites]\nTitles=Red,"Green ""two"""\nUrls=%s,%s\n' % (
            path, up.url("red"), down.url("green")))

        def read():
            try:
                with open(path) as f:
                    return f.read()
            except OSError:
                return ""

        red = '{site="0",title="Red"}'
        green = '{site="1",title="Green \\"two\\""}'
        # Both loaded: seen in a write of 15 s at the latest.
        self.assertTrue(wait_for(lambda: metric(read(), "tabcarousel_site_up", green) == 1, 25), read())
        # The second site's server goes away; its reload fails.
        down.stop()
        self.servers.remove(down)
        subprocess.run([BINARY, "--reload", "2"], env=self.home.env, timeout=20, check=True)
        self.assertTrue(wait_for(lambda: metric(read(), "tabcarousel_site_up", green) == 0, 25), read())
        text = read()
        self.assertEqual(metric(text, "tabcarousel_site_up", red), 1)
        self.assertEqual(metric(text, "tabcarousel_site_failures_total", red), 0)
        self.assertGreaterEqual(metric(text, "tabcarousel_site_failures_total", green), 1)
        for labels in (red, green):
            last = metric(text, "tabcarousel_site_last_good_load_timestamp_seconds", labels)
            self.assertTrue(started - 1 <= last <= time.time() + 1, (labels, last))
        self.assertGreater(metric(text, "tabcarousel_site_memory_bytes", red), 1 << 20)
        self.assertEqual(metric(text, "tabcarousel_sites"), 2)
        self.assertEqual(metric(text, "tabcarousel_paused"), 0)
        self.assertTrue(started - 1 <= metric(text, "tabcarousel_start_time_seconds") <= started + 30)
        self.assertEqual(os.stat(path).st_mode & 0o444, 0o444)
        self.assertEqual(sorted(os.listdir(folder)), ["tabcarousel.prom"])  # no temporary file left
        check = subprocess.run(["promtool", "check", "metrics"], input=text, capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        self.end(p)

    def test_a_folder_that_cannot_be_written_is_logged_once(self):
        server = self.serve({"red": coloured("Red", "red")})
        path = os.path.join(self.home.root, "no-such-folder", "tabcarousel.prom")
        p = self.start("[Settings]\nMetricsFile=%s\n[Sites]\nTitles=Red\nUrls=%s\n" % (path, server.url("red")))
        said = "The metrics file %s could not be written" % path
        self.assertTrue(self.wait_log(p, said), self.log_of(p))
        # The next write, 15 s after the first, fails as well and says nothing.
        self.assertTrue(holds(lambda: self.log_of(p).count(said) == 1, 17), self.log_of(p))
        self.end(p)


# A screen saver on the test's session bus that records what it is asked.
FAKE_SCREEN_SAVER = textwrap.dedent("""
    import sys
    from gi.repository import Gio, GLib
    XML = '''<node><interface name="org.freedesktop.ScreenSaver">
      <method name="Inhibit"><arg type="s" direction="in"/><arg type="s" direction="in"/>
        <arg type="u" direction="out"/></method>
      <method name="UnInhibit"><arg type="u" direction="in"/></method>
    </interface></node>'''
    def call(connection, sender, path, interface, method, parameters, invocation):
        if method == "Inhibit":
            print("Inhibit %s|%s" % parameters.unpack(), flush=True)
            invocation.return_value(GLib.Variant("(u)", (42,)))
        else:
            print("UnInhibit %d" % parameters.unpack(), flush=True)
            invocation.return_value(None)
    def acquired(connection, name):
        print("ready", flush=True)
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    for path in ("/org/freedesktop/ScreenSaver", "/ScreenSaver"):
        bus.register_object(path, info, call, None, None)
    Gio.bus_own_name_on_connection(bus, "org.freedesktop.ScreenSaver", 0, acquired, None)
    GLib.MainLoop().run()
""")


class ScreenSaver(ProgramTest):
    def test_f11_holds_off_the_screen_saver_and_f11_again_gives_it_back(self):
        saver = subprocess.Popen([sys.executable, "-c", FAKE_SCREEN_SAVER], stdout=subprocess.PIPE, text=True)
        self.addCleanup(saver.wait)
        self.addCleanup(saver.terminate)
        self.assertEqual(saver.stdout.readline().strip(), "ready")
        calls, times = [], []
        threading.Thread(target=lambda: [(times.append(time.time()), calls.append(line.strip()))
                                         for line in saver.stdout], daemon=True).start()
        server = self.serve({"red": coloured("Red", "red")})
        p = self.start("[Forms]\nfrmMainLeft=100\nfrmMainTop=80\nfrmMainWidth=900\nfrmMainHeight=600\n"
                       "[Sites]\nTitles=Red\nUrls=%s\n" % server.url("red"))
        self.assertTrue(wait_for(lambda: server.requests, 10))
        frame = self.extents(self.find(p, pyatspi.ROLE_FRAME, None))
        click(frame[0] + frame[2] // 2, frame[1] + frame[3] // 2)
        pressed = time.time()
        keys("F11")
        self.assertTrue(wait_for(lambda: calls, 10), "no Inhibit")
        self.assertGreater(times[0], pressed, "held off before full screen: the screen is the session's")
        self.assertEqual(calls, ["Inhibit Tab Carousel|Showing web sites in full screen"])
        keys("F11")
        self.assertTrue(wait_for(lambda: len(calls) == 2, 5), calls)
        self.assertEqual(calls[1], "UnInhibit 42")
        # Full screen again, then the end: given back at the end as well.
        keys("F11")
        self.assertTrue(wait_for(lambda: len(calls) == 3, 5), calls)
        self.end(p)
        self.assertTrue(wait_for(lambda: len(calls) == 4, 5), calls)
        self.assertEqual(calls[3], "UnInhibit 42")


class Stopped(ProgramTest):
    def current(self):
        return self.bus.number("Current")

    def test_a_minute_stopped_ends_no_page_and_cycling_goes_on(self):
        server = self.serve({n: coloured(n.capitalize(), n) for n in ("red", "green", "blue")})
        urls = ",".join(server.url(n) for n in ("red", "green", "blue"))
        p = self.start("[Settings]\nTimerCycleEnabled=1\nTimerCycleInterval=3\n"
                       "[Sites]\nTitles=Red,Green,Blue\nUrls=%s\n" % urls)
        self.assertTrue(wait_for(lambda: len(set(server.requests)) == 3, 15), server.requests)
        time.sleep(12)  # the pages have answered the regular question
        processes = [p.pid] + sorted(descendants(p.pid))
        web = web_processes(p.pid)
        self.assertGreaterEqual(len(web), 3, descendants(p.pid))
        for pid in processes:
            os.kill(pid, signal.SIGSTOP)
        time.sleep(STOPPED_SECONDS)
        for pid in reversed(processes):
            os.kill(pid, signal.SIGCONT)
        # Cycling goes on: every site shown within a few intervals.
        seen = set()
        end = time.time() + 15
        while time.time() < end and len(seen) < 3:
            seen.add(self.current())
            time.sleep(0.5)
        self.assertEqual(seen - {None}, {0, 1, 2})
        # Past the hang limit after the question asked on resuming.
        self.assertTrue(holds(lambda: all(os.path.exists("/proc/%d" % pid) for pid in web), 35),
                        "a web process ended: %s of %s" % (web_processes(p.pid), web))
        self.end(p)
        log = self.log_of(p)
        self.assertNotIn("web process ended", log)
        self.assertIn("The program stood still for", log)


class OfflineBanner(ProgramTest):
    def label_texts(self, p):
        """The texts of the program's widgets on screen."""
        return [name for name, _ in self.accessibles(p, showing=True)]

    def test_a_site_that_goes_offline_keeps_its_page_under_a_banner_until_it_is_back(self):
        server = self.serve({"red": coloured("Red", "red")})
        port = server.server.server_address[1]
        p = self.start("[Sites]\nTitles=Red\nUrls=%s\n" % server.url("red"), args=["--fullscreen"])
        self.assertTrue(wait_for(lambda: screenshot.pixel(800, 500) == (255, 0, 0), 15))
        self.assertEqual(screenshot.pixel(2, SCREEN[1] - 4), (255, 0, 0))
        server.stop()
        self.servers.remove(server)
        subprocess.run([BINARY, "--reload", "1"], env=self.home.env, timeout=20, check=True)
        banner = re.compile(r"^Offline since \d\d:\d\d \u00b7 next try \d\d:\d\d$")
        self.assertTrue(wait_for(lambda: any(banner.match(t) for t in self.label_texts(p)), 10),
                        self.label_texts(p))
        # The last page, with the banner across its bottom edge.
        self.assertTrue(wait_for(lambda: screenshot.pixel(2, SCREEN[1] - 4) == BANNER, 10),
                        screenshot.pixel(2, SCREEN[1] - 4))
        shot("offline-banner")
        self.assertEqual(screenshot.pixel(800, 500), (255, 0, 0))
        # The server is back: the next try (10 s after the failure) loads the page alone.
        back = self.serve({"red": coloured("Red", "red")}, port=port)
        self.assertTrue(wait_for(lambda: back.requests, 20), "not tried again")
        self.assertTrue(wait_for(lambda: screenshot.pixel(2, SCREEN[1] - 4) == (255, 0, 0), 20),
                        screenshot.pixel(2, SCREEN[1] - 4))
        shot("offline-banner-gone")
        self.assertFalse(any(banner.match(t) for t in self.label_texts(p)))
        self.end(p)


if __name__ == "__main__":
    unittest.main(verbosity=2)
