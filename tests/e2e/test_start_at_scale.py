#!/usr/bin/python3
"""End-to-end: a wall of 2,000 sites on one loopback page, given at start or
arriving later in the settings file. The window shows, outside control
answers while the sites start, no page waiting for its turn is taken for
silent or hung, and SIGTERM ends the program in order. The bounds are
generous, for a busy machine; `make bench` carries the tight figures."""
import time
import unittest

from desktop import ProgramTest, log_of, wait_for, windows_of

SITES = 2000
PAGE = "<title>Wall</title><p>One of many sites.</p>"


def settings(urls):
    return "[Sites]\nTitles=%s\nUrls=%s\n" % (",".join("S%d" % i for i in range(len(urls))), ",".join(urls))


class StartAtScale(ProgramTest):

    def answer_seconds(self):
        """How long the program takes to answer a property read; None when it did not."""
        began = time.time()
        answered = self.bus.call("Get", "example.quillon.tabcarousel", "Current",
                                 interface="org.freedesktop.DBus.Properties").returncode == 0
        return time.time() - began if answered else None

    def answers_while_loading(self, server, p, loads):
        """Outside control answers throughout, until `loads` more pages were asked for."""
        target = len(server.requests) + loads
        slowest = 0.0
        while len(server.requests) < target and p.poll() is None:
            took = self.answer_seconds()
            self.assertIsNotNone(took, "no answer on the bus")
            slowest = max(slowest, took)
            time.sleep(0.2)
        self.assertIsNone(p.poll(), "the program ended while its sites started")
        self.assertLess(slowest, 5, "outside control waited for the sites")

    def end_in_order(self, p):
        self.end(p, seconds=20)
        log = log_of(p)
        self.assertIn("Ending: signal SIGTERM.", log)
        # A page only waiting for its turn is neither silent nor hung.
        self.assertNotIn("not answering", log)
        self.assertNotIn("web process ended", log)

    def test_thousands_of_sites_at_start(self):
        server = self.serve({"wall": PAGE})
        p = self.launch(settings(["%s?site=%d" % (server.url("wall"), i) for i in range(SITES)]))
        self.assertTrue(wait_for(lambda: windows_of(p.pid) or p.poll() is not None, 20), "no window within 20 s")
        self.assertIsNone(p.poll(), "the program ended at start")
        self.assertTrue(wait_for(lambda: self.answer_seconds() is not None, 20), "outside control never answered")
        self.answers_while_loading(server, p, 60)
        self.end_in_order(p)

    def test_thousands_of_sites_arriving_in_the_settings_file(self):
        server = self.serve({"wall": PAGE})
        p = self.start(settings([server.url("wall") + "?site=first"]))
        self.assertTrue(wait_for(lambda: "/wall?site=first" in server.requests, 20), server.requests)
        self.home.write_settings(settings(["%s?site=%d" % (server.url("wall"), i) for i in range(SITES)]))
        # The new list is read and its sites start their turns.
        self.assertTrue(wait_for(lambda: "/wall?site=1" in server.requests, 30), server.requests[-5:])
        self.answers_while_loading(server, p, 60)
        self.assertEqual(len(self.bus.site_titles()), SITES)
        self.end_in_order(p)


if __name__ == "__main__":
    unittest.main()
