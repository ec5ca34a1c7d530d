#!/usr/bin/python3
"""End-to-end: what shows when. A site whose hours exclude now is never
shown by the rotation while the others alternate; with ScreenOffHours
covering now a black cover fills the monitor, no screen-saver inhibition is
held, the bus, --status and the metrics say "off (scheduled)", and a key
brings the sites back for PauseSeconds. The time zone is pinned: the hours
are worked out from the test's own clock in UTC."""
import os
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import screenshot  # noqa: E402
import pyatspi  # noqa: E402
from desktop import BINARY, ProgramTest, coloured, keys, shot, wait_for, windows_of  # noqa: E402
from test_service import FAKE_SCREEN_SAVER  # noqa: E402

SCREEN = (1600, 1000)
ZONE = {"TZ": "UTC"}
BLACK = (0, 0, 0)
# The pages' colours as the screen shows them.
COLOURS = {"red": (255, 0, 0), "green": (0, 128, 0), "blue": (0, 0, 255)}


def hours_away():
    """An hour's window that begins two hours from now (UTC): it holds
    neither now nor the next minutes, whatever the day."""
    start = (time.gmtime().tm_hour + 2) % 24
    return "%02d:00-%02d:00" % (start, (start + 1) % 24 or 24)


def nearly(colour, wanted, slack=24):
    return all(abs(a - b) <= slack for a, b in zip(colour, wanted))


class Hours(ProgramTest):
    def sites(self):
        server = self.serve({n: coloured(n.capitalize(), n) for n in COLOURS})
        return server, ",".join(server.url(n) for n in COLOURS)

    def test_a_site_outside_its_hours_never_comes_into_view_and_the_others_alternate(self):
        server, urls = self.sites()
        p = self.start("[Settings]\nTimerCycleEnabled=1\nTimerCycleInterval=2\n"
                       "[Sites]\nTitles=Red,Green,Blue\nUrls=%s\nHours=,%s,\n" % (urls, hours_away()), env=ZONE)
        # Every site is live, the one outside its hours too.
        self.assertTrue(wait_for(lambda: len(set(server.requests)) == 3, 20), server.requests)
        self.assertTrue(wait_for(lambda: self.bus.number("Current") is not None, 20), "no Current on the bus")
        seen = []
        end = time.time() + 12
        while time.time() < end:
            current = self.bus.number("Current")
            if not seen or seen[-1] != current:
                seen.append(current)
            time.sleep(0.2)
        self.assertNotIn(1, seen, "the site outside its hours was shown: %s" % seen)
        # Red and Blue in turn, several times over 12 s of a 2 s cycle.
        self.assertGreaterEqual(len(seen), 4, seen)
        for before, after in zip(seen, seen[1:]):
            self.assertEqual({before, after}, {0, 2}, seen)
        # A click or the bus still shows it.
        self.assertEqual(self.bus.call("Select", 1).returncode, 0)
        self.assertTrue(wait_for(lambda: self.bus.number("Current") == 1, 5))
        self.end(p)

    def test_a_bad_entry_is_logged_once_with_its_title_and_counts_as_always(self):
        server, urls = self.sites()
        p = self.start("[Settings]\nTimerCycleEnabled=1\nTimerCycleInterval=2\n"
                       "[Sites]\nTitles=Red,Green,Blue\nUrls=%s\nHours=,\"Mon-Fry 08:00-18:00\",%s\n"
                       % (urls, hours_away()), env=ZONE)
        self.assertTrue(wait_for(lambda: self.bus.number("Current") == 1, 20), "the bad entry's site never shown")
        self.end(p)
        log = self.log_of(p)
        self.assertEqual(log.count("Hours of Green"), 1, log)
        self.assertIn("\"Fry\" is not a day", log)

    def test_the_setup_grid_marks_hours_that_do_not_read_and_ok_stays_open(self):
        server, urls = self.sites()
        p = self.start("[Sites]\nTitles=Red,Green,Blue\nUrls=%s\n"
                       "Hours=\"Mon-Fri 08:00-18:00\",\"Mon-Fry 08:00-18:00\",\n" % urls, env=ZONE)
        self.menu(p, "Setup", "Sites")
        self.assertTrue(wait_for(lambda: windows_of(p.pid, "^Setup$"), 10), "the setup dialog did not open")
        self.find(p, None, "Site list")
        shot("hours-setup-grid")
        self.press(p, pyatspi.ROLE_PUSH_BUTTON, "Ok")
        # Still open, on the cell that does not read; nothing written.
        self.assertFalse(wait_for(lambda: not windows_of(p.pid, "^Setup$"), 3), "Ok closed the dialog")
        self.press(p, pyatspi.ROLE_PUSH_BUTTON, "Cancel")
        self.assertTrue(wait_for(lambda: not windows_of(p.pid, "^Setup$"), 5))
        self.end(p)
        self.assertIn('Hours="Mon-Fri 08:00-18:00","Mon-Fry 08:00-18:00",', self.home.read_settings())


class ScreenOff(ProgramTest):
    def test_the_screen_off_covers_the_monitor_holds_no_inhibitor_and_a_key_wakes_it(self):
        saver = subprocess.Popen([sys.executable, "-c", FAKE_SCREEN_SAVER], stdout=subprocess.PIPE, text=True)
        self.addCleanup(saver.wait)
        self.addCleanup(saver.terminate)
        self.assertEqual(saver.stdout.readline().strip(), "ready")
        calls = []
        threading.Thread(target=lambda: [calls.append(line.strip()) for line in saver.stdout], daemon=True).start()
        server = self.serve({"red": coloured("Red", "red")})
        metrics = os.path.join(self.home.root, "tabcarousel.prom")
        p = self.start("[Settings]\nFullScreen=1\nPauseSeconds=4\nScreenOffHours=00:00-24:00\nMetricsFile=%s\n"
                       "[Sites]\nTitles=Red\nUrls=%s\n" % (metrics, server.url("red")), env=ZONE)
        self.assertTrue(wait_for(lambda: server.requests, 20), "the page is not loaded while the screen is off")
        points = [(5, 5), (SCREEN[0] - 5, 5), (SCREEN[0] // 2, SCREEN[1] // 2), (5, SCREEN[1] - 5),
                  (SCREEN[0] - 5, SCREEN[1] - 5)]

        def covered():
            return all(screenshot.pixel(x, y) == BLACK for x, y in points)

        def page_shown():
            return nearly(screenshot.pixel(SCREEN[0] // 2, SCREEN[1] // 2), COLOURS["red"])

        self.assertTrue(wait_for(covered, 20), [screenshot.pixel(x, y) for x, y in points])
        shot("hours-screen-off")
        self.assertTrue(self.wait_log(p, "The screen is off (scheduled)."), self.log_of(p))
        self.assertIs(self.bus.flag("ScreenOn"), False)
        status = subprocess.run([BINARY, "--status"], env=self.home.env, capture_output=True, text=True, timeout=30)
        self.assertIn("Screen: off (scheduled).", status.stdout)
        self.assertTrue(wait_for(lambda: os.path.exists(metrics) and
                                 "tabcarousel_screen_on 0" in open(metrics).read(), 20))
        # Full screen, and still no inhibition held: the screen is the session's to blank.
        self.assertTrue(calls == [] or calls[-1].startswith("UnInhibit"), calls)

        keys("space")
        self.assertTrue(wait_for(page_shown, 10), screenshot.pixel(SCREEN[0] // 2, SCREEN[1] // 2))
        woke = time.time()
        shot("hours-woken")
        self.assertTrue(wait_for(lambda: self.bus.flag("ScreenOn") is True, 5))
        self.assertTrue(wait_for(lambda: calls and calls[-1].startswith("Inhibit"), 10), calls)
        # Back to dark once PauseSeconds pass without input.
        self.assertTrue(wait_for(covered, 15))
        self.assertGreaterEqual(time.time() - woke, 3.5)
        self.assertTrue(wait_for(lambda: calls[-1].startswith("UnInhibit"), 10), calls)
        self.assertIs(self.bus.flag("ScreenOn"), False)
        self.end(p)


if __name__ == "__main__":
    unittest.main(verbosity=2)
