#!/usr/bin/python3
"""End-to-end: what the browser engine does not say by itself. A load it
never makes (a port on its blocked list) or that never ends (a server that
takes the connection and never answers) is a site in trouble, in the health
window, in --status and in the metrics file; and an accessibility bus that
has ended, named by the environment or by the display, does not stop the
program."""
import os
import re
import socket
import subprocess
import tempfile
import unittest

import pyatspi

from desktop import BINARY, ProgramTest, forget_ended_accessibility_bus, log_of, run, shot, wait_for, windows_of

# Seconds a load may take before it counts as failed (60 unless told).
TIMEOUT = 6


def metric(text, name, site):
    found = re.search(r'^%s\{site="%d",[^}]*\} (\S+)$' % (re.escape(name), site), text, re.M)
    return float(found.group(1)) if found else None


def read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return ""


class LoadsTheEngineNeverMakes(ProgramTest):

    def status(self):
        return subprocess.run([BINARY, "--status"], env=self.home.env, capture_output=True, text=True,
                              timeout=30).stdout.splitlines()

    def cells(self, p, pane):
        return [name for name, _ in self.accessibles(p, pyatspi.ROLE_TABLE_CELL, root=pane)]

    def test_a_blocked_port_and_a_silent_server_are_sites_in_trouble_everywhere_it_is_told(self):
        silent = socket.socket()
        silent.bind(("127.0.0.1", 0))
        silent.listen(16)  # connections are taken, and never read
        self.addCleanup(silent.close)
        blocked = "http://127.0.0.1:6000/"
        quiet = "http://127.0.0.1:%d/" % silent.getsockname()[1]
        metrics = os.path.join(self.home.root, "tabcarousel.prom")
        p = self.start("[Settings]\nMetricsFile=%s\n[Sites]\nTitles=Blocked,Silent\nUrls=%s,%s\n" % (
            metrics, blocked, quiet), env={"TC_LOAD_TIMEOUT_SECONDS": str(TIMEOUT)})
        # Within the time-out (and the pacing of the first loads), both are
        # waiting to retry, each with its reason.
        self.assertTrue(wait_for(lambda: len([l for l in self.status() if "waiting to retry" in l]) == 2,
                                 TIMEOUT + 20), self.status())
        lines = self.status()
        self.assertIn("last failure unreachable: Not allowed to use restricted network port", lines[0])
        self.assertIn("last failure unreachable: No answer within %d seconds" % TIMEOUT, lines[1])
        # The metrics file counts the failures (it is written every 15 s).
        self.assertTrue(wait_for(lambda: all((metric(read(metrics), "tabcarousel_site_failures_total", i) or 0) >= 1
                                             for i in (0, 1)), 40), read(metrics))
        for site in (0, 1):
            self.assertEqual(metric(read(metrics), "tabcarousel_site_up", site), 0)
        # The health window.
        self.menu(p, "Info", "Site health")
        pane = self.find(p, pyatspi.ROLE_SCROLL_PANE, "Site health")
        self.assertTrue(wait_for(lambda: self.cells(p, pane).count("waiting to retry") == 2, 10), self.cells(p, pane))
        found = self.cells(p, pane)
        self.assertIn("unreachable: Not allowed to use restricted network port", found)
        self.assertIn("unreachable: No answer within %d seconds" % TIMEOUT, found)
        shot("engine-faults-health")
        # The page shown says why, under its own address rather than about:blank.
        box = self.find(p, pyatspi.ROLE_TEXT, None)
        self.assertEqual(box.queryText().getText(0, -1), blocked)
        self.end(p)


class StaleAccessibilityBus(ProgramTest):
    """A desktop session that ended may leave its accessibility bus named, in
    the environment of a program started from it or on the display's root
    window; the engine's sandbox cannot bind a socket that is gone."""

    def test_a_bus_that_is_gone_leaves_the_pages_without_accessibility(self):
        server = self.serve({"page": "<title>Here</title><p>here</p>"})
        folder = tempfile.mkdtemp(prefix="tc-gone-")
        os.rmdir(folder)  # the session's folder went with it
        gone = "unix:path=%s/at-spi/bus" % folder
        for where in ("environment", "display"):
            with self.subTest(where):
                self.home.write_settings("[Sites]\nTitles=Here\nUrls=%s\n" % server.url("page"))
                forget_ended_accessibility_bus()
                env = {}
                if where == "environment":
                    env["AT_SPI_BUS_ADDRESS"] = gone
                else:
                    run("xprop", "-root", "-f", "AT_SPI_BUS", "8s", "-set", "AT_SPI_BUS", gone)
                    self.assertIn(gone, run("xprop", "-root", "AT_SPI_BUS"))
                before = server.count("page")
                p = self.home.launch(env=env)
                self.processes.append(p)
                self.assertTrue(wait_for(lambda: server.count("page") > before or p.poll() is not None, 30))
                self.assertIsNone(p.poll(), "the program ended:\n" + log_of(p)[-2000:])
                self.assertTrue(wait_for(lambda: windows_of(p.pid), 20), "no window")
                self.end(p)
                named = "AT_SPI_BUS_ADDRESS" if where == "environment" else "the display's AT_SPI_BUS"
                self.assertIn("Web pages start without accessibility: the accessibility bus %s (named by %s) is gone."
                              % (gone, named), log_of(p))
                forget_ended_accessibility_bus()


if __name__ == "__main__":
    unittest.main()
