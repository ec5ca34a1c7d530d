#!/usr/bin/python3
"""End-to-end: what people set and ask of the running program every day,
through the real binary: pages reloaded every N seconds (requests counted on
the server), sites sent back home after a while without input, sites sharing
web processes (processes counted), the command line's status, its settings
reload and a second start in full screen, and the control bus's Home,
HomeAll, HealthDetails, Paused and FullScreen."""
import json
import os
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pyatspi  # noqa: E402
from desktop import BINARY, ProgramTest, click, coloured, holds, keys, wait_for, web_processes  # noqa: E402

SCREEN = (1600, 1000)


def command(env, *args):
    return subprocess.run([BINARY] + list(args), capture_output=True, text=True, env=env, timeout=60)


def gaps(times):
    return [b - a for a, b in zip(times, times[1:])]


def away(name):
    """A home page that moves on to another page of its site once loaded."""
    return "<title>%s</title><script>onload = () => setTimeout(() => location = '/%s-away', 100)</script>" % (
        name, name)


class Reloading(ProgramTest):
    def request_times(self, server, name):
        return [at for at, path in list(server.times) if path.lstrip("/").split("?")[0] == name]

    def test_pages_are_reloaded_every_interval_when_the_timer_is_on_and_never_when_it_is_off(self):
        for enabled in (True, False):
            with self.subTest(enabled=enabled):
                self.home = self.new_home()
                server = self.serve({"a": coloured("A", "red"), "b": coloured("B", "green")})
                p = self.start("[Sites]\nTitles=A,B\nUrls=%s,%s\n[Settings]\nTimerRefreshEnabled=%d\n"
                               "TimerRefreshInterval=2\n" % (server.url("a"), server.url("b"), int(enabled)))
                self.assertTrue(wait_for(lambda: server.count("a") and server.count("b"), 30), server.requests)
                if enabled:
                    # Every page asked for again and again. The program counts in whole
                    # seconds, so a reload comes between one and two ticks after the
                    # last; on average not sooner than the interval.
                    self.assertTrue(wait_for(lambda: min(server.count("a"), server.count("b")) >= 5, 60),
                                    server.requests)
                    for name in ("a", "b"):
                        reloads = gaps(self.request_times(server, name)[1:])
                        self.assertGreaterEqual(min(reloads), 1.0, (name, reloads))
                        self.assertGreaterEqual(sum(reloads) / len(reloads), 1.5, (name, reloads))
                else:
                    # Four intervals pass with no second request.
                    self.assertTrue(holds(lambda: server.count("a") == 1 and server.count("b") == 1, 8),
                                    server.requests)
                self.end(p)

    def test_a_site_navigated_away_goes_back_home_after_the_seconds_without_input(self):
        server = self.serve({"r": away("r"), "r-away": coloured("Away", "blue")})
        p = self.start("[Sites]\nTitles=R\nUrls=%s\n[Settings]\nReturnHomeSeconds=3\nPauseSeconds=0\n"
                       % server.url("r"))
        self.assertTrue(wait_for(lambda: server.count("r-away"), 30), server.requests)
        self.assertTrue(wait_for(lambda: server.count("r") >= 2, 30), "not sent home: %s" % server.requests)
        self.assertTrue(self.wait_log(p, "R: back to its home page."), self.log_of(p))
        # Measured from the page's move: three seconds without input. The
        # program counts whole seconds on its one-second tick, so the first
        # may be a part of one: never sooner than two.
        moved = self.request_times(server, "r-away")[0]
        home = self.request_times(server, "r")[1]
        self.assertGreaterEqual(home - moved, 2.0, (moved, home))
        # Once for each stretch without input: the home that moves on again is left there.
        self.assertTrue(wait_for(lambda: server.count("r-away") >= 2, 30), server.requests)
        self.assertTrue(holds(lambda: server.count("r") == 2, 5), server.requests)
        self.end(p)


class Processes(ProgramTest):
    def test_sites_share_web_processes_as_set(self):
        names = ["s%d" % i for i in range(4)]
        # Sites per web process, most web processes, and how many the four sites use.
        for per, most, expected in ((1, 64, 4), (2, 64, 2), (1, 2, 2), (4, 64, 1)):
            with self.subTest(per=per, most=most):
                self.home = self.new_home()
                server = self.serve({n: coloured(n, "white") for n in names})
                p = self.start("[Sites]\nTitles=%s\nUrls=%s\n[Settings]\nSitesPerWebProcess=%d\nMaxWebProcesses=%d\n"
                               % (",".join(names), ",".join(server.url(n) for n in names), per, most))
                self.assertTrue(wait_for(lambda: all(server.count(n) for n in names), 60), server.requests)
                self.assertTrue(wait_for(lambda: len(web_processes(p.pid)) == expected, 30), web_processes(p.pid))
                self.assertTrue(holds(lambda: len(web_processes(p.pid)) == expected, 2), web_processes(p.pid))
                self.end(p)


class CommandLine(ProgramTest):
    def two_sites(self):
        server = self.serve({"up": coloured("Up", "red")})
        down = "http://127.0.0.1:%d/" % self.closed_port()
        p = self.start("[Sites]\nTitles=Up,Down\nUrls=%s,%s\n" % (server.url("up"), down))
        self.assertTrue(wait_for(lambda: "'loaded'" in self.bus.prop("Health") and
                                 "'waiting to retry'" in self.bus.prop("Health"), 30), self.bus.prop("Health"))
        return p, down

    @staticmethod
    def closed_port():
        import socket
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            return s.getsockname()[1]

    def test_status_tells_each_sites_state_in_lines_and_in_json(self):
        p, down = self.two_sites()
        status = command(self.home.env, "--status")
        self.assertEqual(status.returncode, 0, status.stderr)
        lines = status.stdout.splitlines()
        self.assertEqual(len(lines), 2, status.stdout)
        self.assertRegex(lines[0], r"^1\. Up: loaded; last good load \S.*; next try .*; last failure none$")
        self.assertRegex(lines[1], r"^2\. Down: waiting to retry; last good load .*; next try \S.*; last failure \S")
        answer = command(self.home.env, "--status", "--json")
        self.assertEqual(answer.returncode, 0, answer.stderr)
        up, gone = json.loads(answer.stdout)
        self.assertEqual((up["site"], up["title"], up["state"], up["failures"], up["lastFailure"]),
                         (1, "Up", "loaded", 0, None))
        self.assertGreater(up["lastGoodLoad"], time.time() - 300)
        self.assertEqual((gone["site"], gone["title"], gone["address"], gone["state"], gone["lastGoodLoad"]),
                         (2, "Down", down, "waiting to retry", None))
        self.assertGreaterEqual(gone["failures"], 1)
        self.assertGreater(gone["nextTry"], time.time() - 5)
        self.assertTrue(gone["lastFailure"])
        self.end(p)

    def test_a_second_start_with_fullscreen_brings_the_running_copy_to_full_screen(self):
        p = self.start("[Sites]\nTitles=One\nUrls=about:blank\n[Forms]\nfrmMainLeft=100\nfrmMainTop=80\n"
                       "frmMainWidth=900\nfrmMainHeight=600\n")
        self.assertIs(self.bus.flag("FullScreen"), False)
        second = self.launch(args=["--fullscreen"])
        self.assertEqual(second.wait(timeout=60), 0, self.log_of(second))
        self.assertTrue(wait_for(lambda: self.extents(self.find(p, pyatspi.ROLE_FRAME, None))[2:] == SCREEN, 20),
                        self.extents(self.find(p, pyatspi.ROLE_FRAME, None)))
        self.assertIs(self.bus.flag("FullScreen"), True)
        self.assertIsNone(p.poll())
        self.end(p)
        self.assertEqual(self.home.values()["FullScreen"], "1")


class Bus(ProgramTest):
    def test_home_sends_one_site_home_and_home_all_every_site(self):
        server = self.serve({"a": away("a"), "b": away("b"), "a-away": coloured("A away", "red"),
                             "b-away": coloured("B away", "green")})
        p = self.start("[Sites]\nTitles=A,B\nUrls=%s,%s\n" % (server.url("a"), server.url("b")))
        self.assertTrue(wait_for(lambda: server.count("a-away") and server.count("b-away"), 30), server.requests)
        self.assertEqual(self.bus.call("Home", 1).returncode, 0)
        self.assertTrue(wait_for(lambda: server.count("b") == 2, 30), server.requests)
        self.assertEqual(server.count("a"), 1)
        wrong = self.bus.call("Home", 5)
        self.assertIn("InvalidArgs", wrong.stderr)
        self.assertTrue(wait_for(lambda: server.count("b-away") == 2, 30), server.requests)
        self.assertEqual(self.bus.call("HomeAll").returncode, 0)
        self.assertTrue(wait_for(lambda: server.count("a") == 2 and server.count("b") == 3, 30), server.requests)
        self.end(p)

    def test_health_details_tell_the_next_try_and_the_last_failure(self):
        server = self.serve({"up": coloured("Up", "red")})
        down = "http://127.0.0.1:%d/" % CommandLine.closed_port()
        p = self.start("[Sites]\nTitles=Up,Down\nUrls=%s,%s\n" % (server.url("up"), down))
        self.assertTrue(wait_for(lambda: "'waiting to retry'" in self.bus.prop("HealthDetails"), 30),
                        self.bus.prop("HealthDetails"))
        (state, last, failures, next_try, failure), trouble = self.bus.health_details()
        self.assertEqual((state, failures, next_try, failure), ("loaded", 0, 0, ""))
        self.assertGreater(last, time.time() - 300)
        self.assertEqual(trouble[0], "waiting to retry")
        self.assertEqual(trouble[1], 0, "never loaded")
        self.assertGreaterEqual(trouble[2], 1)
        self.assertGreater(trouble[3], time.time() - 5, "a next try")
        self.assertTrue(trouble[4], "the last failure in words")
        self.end(p)

    def test_paused_holds_the_cycle_and_resume_lets_it_go_on(self):
        server = self.serve({n: coloured(n, n) for n in ("red", "green", "blue")})
        p = self.start("[Sites]\nTitles=Red,Green,Blue\nUrls=%s\n[Settings]\nTimerCycleEnabled=1\n"
                       "TimerCycleInterval=1\nPauseSeconds=0\n" % ",".join(server.url(n) for n in ("red", "green",
                                                                                                   "blue")))
        self.assertEqual(self.bus.number("Paused"), 0)
        seen = set()
        self.assertTrue(wait_for(lambda: seen.add(self.bus.number("Current")) or len(seen) == 3, 30), seen)
        self.assertEqual(self.bus.call("Pause", 60).returncode, 0)
        self.assertTrue(wait_for(lambda: 0 < (self.bus.number("Paused") or 0) <= 60, 10), self.bus.prop("Paused"))
        held = self.bus.number("Current")
        # Three intervals pass on the same site.
        self.assertTrue(holds(lambda: self.bus.number("Current") == held, 3), self.bus.prop("Current"))
        self.assertEqual(self.bus.call("Resume").returncode, 0)
        self.assertTrue(wait_for(lambda: self.bus.number("Paused") == 0, 10), self.bus.prop("Paused"))
        self.assertTrue(wait_for(lambda: self.bus.number("Current") != held, 20), "the cycle did not go on")
        self.end(p)

    def test_full_screen_is_read_and_set_over_the_bus_and_follows_f11(self):
        p = self.start("[Sites]\nTitles=One\nUrls=about:blank\n[Forms]\nfrmMainLeft=100\nfrmMainTop=80\n"
                       "frmMainWidth=900\nfrmMainHeight=600\n")
        self.assertIs(self.bus.flag("FullScreen"), False)
        self.assertEqual(self.bus.set("FullScreen", "<true>").returncode, 0)
        self.assertTrue(wait_for(lambda: self.extents(self.find(p, pyatspi.ROLE_FRAME, None))[2:] == SCREEN, 20))
        self.assertIs(self.bus.flag("FullScreen"), True)
        click(SCREEN[0] // 2, SCREEN[1] // 2)  # the page, as a person would before a key
        keys("F11")
        self.assertTrue(wait_for(lambda: self.bus.flag("FullScreen") is False, 20), self.bus.prop("FullScreen"))
        self.assertTrue(wait_for(lambda: self.extents(self.find(p, pyatspi.ROLE_FRAME, None))[2:] != SCREEN, 20))
        self.end(p, signal.SIGTERM)
        self.assertEqual(self.home.values()["FullScreen"], "0")


if __name__ == "__main__":
    unittest.main(verbosity=2)
