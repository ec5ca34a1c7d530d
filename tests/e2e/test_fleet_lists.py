#!/usr/bin/python3
"""End-to-end, for screens an administrator runs: a site list fetched again by
itself every SitesUrlSeconds, and retried as an unreachable site is when its
server fails; a list from an https address whose certificate only the
administrator's authority (SitesUrlCA) vouches for; and a locked screen, which
offers no way into the program's setup, about box or out of full screen, and
tells in its log what it would otherwise show in a box."""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pyatspi  # noqa: E402
from desktop import BINARY, MENU_ROLES, Pages, all_windows, click, holds, keys, wait_for, xdotool  # noqa: E402
from test_fleet import AdministratedTest, SiteList, page  # noqa: E402

SCREEN = (1600, 1000)


class FailingFirst:
    """A server's answer that fails (503) a number of times, then is `then`'s."""

    def __init__(self, failures, then):
        self.failures, self.then = failures, then

    def __call__(self, handler):
        if self.failures:
            self.failures -= 1
            return 503, {}, b""
        return self.then(handler)


class ListsFetched(AdministratedTest):
    def list_text(self, server, *names):
        return "[Sites]\nTitles=%s\nUrls=%s\n" % (",".join(n.upper() for n in names),
                                                  ",".join(server.url(n) for n in names))

    def test_a_failing_list_is_retried_as_a_site_is_and_a_good_one_fetched_again_every_interval(self):
        server = self.serve({"a": page("A"), "b": page("B")})
        lists = SiteList(self.list_text(server, "a"))
        lists_server = self.serve({"lobby.conf": FailingFirst(2, lists)})
        self.administrator("[Settings]\nSitesUrl=%s\nSitesUrlSeconds=10\n" % lists_server.url("lobby.conf"))
        p = self.start("[Sites]\nTitles=Mine\nUrls=%s\n" % server.url("b"))
        # Two failures, then the list: after 10 s, then 20 s, as an unreachable site is tried.
        self.assertTrue(wait_for(lambda: self.bus.site_titles() == ["A"], 90), lists_server.requests)
        times = [at for at, _ in lists_server.times]
        self.assertEqual(len(times), 3, lists_server.requests)
        first, second = times[1] - times[0], times[2] - times[1]
        self.assertTrue(9 <= first <= 30, first)
        self.assertTrue(19 <= second <= 60, second)
        # A good list is asked for again by itself, SitesUrlSeconds after the last.
        lists.text, lists.etag = self.list_text(server, "a", "b"), '"2"'
        self.assertTrue(wait_for(lambda: self.bus.site_titles() == ["A", "B"], 60), self.bus.prop("Sites"))
        self.assertGreaterEqual(lists_server.times[3][0] - times[2], 9)
        self.assertTrue(wait_for(lambda: server.count("b"), 30), server.requests)
        self.end(p)

    def test_reload_settings_from_the_command_line_fetches_the_list_again_and_applies_it(self):
        server = self.serve({"a": page("A"), "b": page("B")})
        lists = SiteList(self.list_text(server, "a"))
        lists_server = self.serve({"lobby.conf": lists})
        self.administrator("[Settings]\nSitesUrl=%s\n" % lists_server.url("lobby.conf"))
        p = self.start("[Sites]\nTitles=Mine\nUrls=%s\n" % server.url("b"))
        self.assertTrue(wait_for(lambda: self.bus.site_titles() == ["A"], 30), self.bus.prop("Sites"))
        lists.text, lists.etag = self.list_text(server, "a", "b"), '"2"'
        asked = len(lists.asked)
        reload = subprocess.run([BINARY, "--reload-settings"], capture_output=True, text=True, env=self.home.env,
                                timeout=60)
        self.assertEqual(reload.returncode, 0, reload.stderr)
        self.assertTrue(wait_for(lambda: len(lists.asked) > asked, 30), "the list was not asked for again")
        self.assertTrue(wait_for(lambda: self.bus.site_titles() == ["A", "B"], 30), self.bus.prop("Sites"))
        self.end(p)

    def test_an_https_list_is_taken_only_with_the_administrators_authority(self):
        folder = os.path.join(self.home.root, "tls")
        os.mkdir(folder)
        cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
        made = subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                               "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1",
                               "-addext", "subjectAltName=IP:127.0.0.1"], capture_output=True, text=True)
        self.assertEqual(made.returncode, 0, made.stderr)
        server = self.serve({"a": page("A")})
        lists = Pages({"lobby.conf": SiteList(self.list_text(server, "a"))}, certificate=(cert, key))
        self.servers.append(lists)
        for authority, titles in ((None, ["Mine"]), (cert, ["A"])):
            with self.subTest(authority=authority):
                asked = len(lists.requests)
                ca = "SitesUrlCA=%s\n" % authority if authority else ""
                self.administrator("[Settings]\nSitesUrl=%s\n%s" % (lists.url("lobby.conf"), ca))
                p = self.start("[Sites]\nTitles=Mine\nUrls=%s\n" % server.url("a"))
                try:
                    if authority:
                        self.assertTrue(wait_for(lambda: self.bus.site_titles() == titles, 30),
                                        self.bus.prop("Sites"))
                        self.assertGreater(len(lists.requests), asked)
                    else:
                        # The handshake fails before any request: the log says why, the own list stays.
                        said = "The site list from %s could not be fetched" % lists.url("lobby.conf")
                        self.assertTrue(self.wait_log(p, said), self.log_of(p))
                        self.assertEqual(self.bus.site_titles(), titles)
                        self.assertEqual(len(lists.requests), asked)
                    self.end(p)
                finally:
                    if p.poll() is None:  # a failed case leaves no copy behind for the next one
                        p.kill()
                        p.wait()


class LockedScreen(AdministratedTest):
    def menu_names(self, p):
        """The captions on screen of menus and their items (a pop-up menu itself has none)."""
        return [name.replace("_", "") for name, _ in self.accessibles(p, MENU_ROLES, showing=True) if name]

    def test_a_locked_screen_offers_no_setup_no_about_and_tells_its_log_instead_of_a_box(self):
        server = self.serve({"a": "<title>A</title><body onload=\"fetch('/ready')\">a page"})
        self.administrator("[Settings]\nLocked=1\n")
        p = self.start("[Sites]\nTitles=A\nUrls=%s\n" % server.url("a"))
        self.assertTrue(wait_for(lambda: server.count("ready"), 30), server.requests)
        # The main menu and its Info submenu: no Hotlist, no Software, no About.
        self.press(p, pyatspi.ROLE_PUSH_BUTTON, "Menu")
        x, y, w, h = self.extents(self.find(p, pyatspi.ROLE_MENU, "Info"))
        xdotool("mousemove", x + w // 2, y + h // 2)  # a submenu opens under the pointer
        self.assertTrue(wait_for(lambda: "Site health" in self.menu_names(p), 10), self.menu_names(p))
        names = self.menu_names(p)
        for gone in ("Quillon's Hotlist", "Software", "About"):
            self.assertNotIn(gone, names)
        keys("Escape")
        keys("Escape")
        self.assertTrue(wait_for(lambda: not self.menu_names(p), 10), self.menu_names(p))
        # The page's own menu: back, forward and reload, nothing else.
        x, y, w, h = self.extents(self.find(p, pyatspi.ROLE_FRAME, None))
        click(x + w // 2, y + h // 2, button=3)
        self.assertTrue(wait_for(lambda: "Reload" in self.menu_names(p), 10), self.menu_names(p))
        self.assertEqual(sorted(self.menu_names(p)), ["Back", "Forward", "Reload"])
        keys("Escape")
        self.assertTrue(wait_for(lambda: not self.menu_names(p), 10), self.menu_names(p))
        # Back without history: no box on a locked screen, a line in the log.
        self.press(p, pyatspi.ROLE_PUSH_BUTTON, "Back")
        self.assertTrue(self.wait_log(p, "Not shown on the locked screen: "), self.log_of(p))
        self.assertEqual(all_windows(p.pid), [self.window])
        self.end(p)

    def test_a_locked_screen_in_full_screen_stays_there_on_f11(self):
        server = self.serve({"a": page("A")})
        self.administrator("[Settings]\nLocked=1\nFullScreen=1\n")
        p = self.start("[Sites]\nTitles=A\nUrls=%s\n" % server.url("a"))
        frame = lambda: self.extents(self.find(p, pyatspi.ROLE_FRAME, None))  # noqa: E731
        self.assertTrue(wait_for(lambda: frame()[2:] == SCREEN, 20), frame())
        click(SCREEN[0] // 2, SCREEN[1] // 2)
        keys("F11")
        self.assertTrue(holds(lambda: frame()[2:] == SCREEN and self.bus.flag("FullScreen") is True, 3),
                        (frame(), self.bus.prop("FullScreen")))
        self.assertFalse(self.accessibles(p, pyatspi.ROLE_PUSH_BUTTON, "Menu", showing=True), "the toolbar shows")
        self.end(p)


if __name__ == "__main__":
    unittest.main(verbosity=2)
