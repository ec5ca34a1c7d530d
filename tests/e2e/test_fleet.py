#!/usr/bin/python3
"""End-to-end: one screen or a hundred. An administrator's file enforces
keys (the setup dialog greys them out, the user's file never gets them), a
locked screen offers nothing to change and no way out, a settings file
changed on disk applies while the program runs, and a site list comes from
a web address, kept for when the address cannot be reached."""
import os
import re
import time
import unittest

import pyatspi
from desktop import MENU_ROLES, ProgramTest, click, holds, keys, shot, wait_for, web_processes, windows_of, xdotool

def page(name):
    return "<html><head><title>%s</title></head><body>%s</body></html>" % (name, name)


class SiteList:
    """A site list as a loopback server gives it: an ETag, 304 for a copy the
    program already has, and every request's If-None-Match kept."""

    def __init__(self, text):
        self.text, self.etag, self.asked = text, '"1"', []

    def __call__(self, handler):
        self.asked.append(handler.headers.get("If-None-Match"))
        if handler.headers.get("If-None-Match") == self.etag:
            return 304, {}, b""
        return 200, {"Content-Type": "text/plain", "ETag": self.etag}, self.text.encode("utf-8")


class AdministratedTest(ProgramTest):
    """A machine with an administrator's settings file of the test's own."""

    def setUp(self):
        super().setUp()
        self.admin_dir = os.path.join(self.home.root, "etc")
        self.admin = os.path.join(self.admin_dir, "Quillon", "TabCarousel.conf")
        os.makedirs(os.path.dirname(self.admin))
        self.home.env["XDG_CONFIG_DIRS"] = self.admin_dir

    def administrator(self, text):
        with open(self.admin, "w") as f:
            f.write(text)


class Fleet(AdministratedTest):

    def gdbus(self, method, *args):
        return self.bus.call(method, *args)

    def prop(self, name):
        return self.bus.prop(name)

    def site_titles(self):
        return self.bus.site_titles()

    def menu_items(self, p):
        return [name.replace("_", "") for name, _ in self.accessibles(p, MENU_ROLES, showing=True)]

    def sensitive(self, node):
        return node.getState().contains(pyatspi.STATE_SENSITIVE)

    # -- the administrator's file ----------------------------------------------

    def test_the_administrators_keys_are_greyed_out_and_never_reach_the_users_file(self):
        server = self.serve({"a": page("A"), "b": page("B"), "mine": page("Mine")})
        self.administrator("[Settings]\nTimerCycleInterval=7\n[Sites]\nTitles=Alpha,Beta\nUrls=%s,%s\n"
                           % (server.url("a"), server.url("b")))
        p = self.start("[Settings]\nTimerRefreshInterval=90\n[Sites]\nTitles=Mine\nUrls=%s\n" % server.url("mine"))
        self.assertTrue(wait_for(lambda: self.site_titles() == ["Alpha", "Beta"], 10), self.prop("Sites"))
        self.menu(p, "Setup", "Sites")
        grid = self.find(p, None, "Site list")
        self.assertFalse(self.sensitive(grid))
        for name in ("Up", "Down", "Add", "Remove"):
            self.assertFalse(self.sensitive(self.find(p, pyatspi.ROLE_PUSH_BUTTON, name)), name)
        self.find(p, pyatspi.ROLE_LABEL, "Greyed settings are set by your administrator.")
        shot("fleet-setup-sites-enforced")
        self.press(p, pyatspi.ROLE_PAGE_TAB, "Display")
        cycle = self.find(p, pyatspi.ROLE_CHECK_BOX, "Cycle sites")
        self.assertTrue(self.sensitive(cycle))  # only what the administrator sets is greyed out
        fields = [n for _, n in self.accessibles(p, pyatspi.ROLE_TEXT, showing=True)]
        greyed = [n for n in fields if not self.sensitive(n)]
        shot("fleet-setup-display-enforced")
        self.assertEqual(len(greyed), 1, "the cycle interval's field alone")
        self.assertEqual(greyed[0].description, "Set by your administrator")
        self.press(p, pyatspi.ROLE_PUSH_BUTTON, "Ok")
        self.assertTrue(wait_for(lambda: not windows_of(p.pid, "^Setup$"), 10), "Ok left the dialog open")
        self.end(p)
        log = self.log_of(p)
        self.assertRegex(log, r"Settings enforced by %s: Sites, TimerCycleInterval" % re.escape(self.admin))
        values = self.home.values()
        self.assertNotIn("TimerCycleInterval", values)
        self.assertEqual(values.get("Titles"), "Mine")  # the user's own list, kept as it was
        self.assertEqual(values.get("TimerRefreshInterval"), "90")

    # -- a locked screen -----------------------------------------------------

    def test_a_locked_screen_offers_no_setup_no_editing_and_no_way_out(self):
        server = self.serve({"a": page("A"), "b": page("B")})
        self.administrator("[Settings]\nLocked=1\n")
        p = self.start("[Sites]\nTitles=A,B\nUrls=%s,%s\n" % (server.url("a"), server.url("b")))
        self.assertTrue(wait_for(lambda: "/a" in server.requests and "/b" in server.requests, 10))
        self.press(p, pyatspi.ROLE_PUSH_BUTTON, "Menu")
        self.find(p, pyatspi.ROLE_MENU, "Info")  # the menu is open
        items = [name for name, _ in self.accessibles(p, MENU_ROLES, showing=True)]
        shot("fleet-locked-menu")
        for gone in ("Setup", "Exit", "Search"):
            self.assertFalse([i for i in items if i.replace("_", "").startswith(gone)], (gone, items))
        keys("Escape")
        self.assertTrue(wait_for(lambda: not self.menu_items(p), 10), self.menu_items(p))
        x, y, w, h = self.extents(self.find(p, pyatspi.ROLE_PAGE_TAB, "B"))
        click(x + w // 2, y + h // 2, button=3)
        self.assertTrue(wait_for(lambda: "Copy URL from actual page" in self.menu_items(p), 10), self.menu_items(p))
        items = self.menu_items(p)
        for gone in ("Add new site", "Remove this site", "Update site address from actual page",
                     "Update site title from actual page"):
            self.assertNotIn(gone, items)
        keys("Escape")
        self.assertTrue(wait_for(lambda: not self.menu_items(p), 10), self.menu_items(p))
        # The address box takes no typing.
        box = self.find(p, pyatspi.ROLE_TEXT, None)
        before = box.queryText().getText(0, -1)
        bx, by, bw, bh = self.extents(box)
        click(bx + bw // 2, by + bh // 2)
        xdotool("type", "--delay", "20", "evil.example")
        keys("Return")
        self.assertTrue(holds(lambda: box.queryText().getText(0, -1) == before, 1), box.queryText().getText(0, -1))
        # Alt+F4 leaves the window open; SIGTERM still ends the program in order.
        xdotool("windowactivate", "--sync", self.window)
        keys("alt+F4")
        self.assertTrue(holds(lambda: p.poll() is None, 2), "Alt+F4 ended the locked screen")
        self.end(p)

    # -- live reload ---------------------------------------------------------

    def test_a_site_added_on_disk_appears_and_the_others_keep_their_processes(self):
        server = self.serve({"a": page("A"), "b": page("B"), "c": page("C")})
        p = self.start("[Sites]\nTitles=A,B\nUrls=%s,%s\n" % (server.url("a"), server.url("b")))
        self.assertTrue(wait_for(lambda: len(web_processes(p.pid)) >= 2, 20), "no web processes")
        self.assertTrue(wait_for(lambda: "'loading'" not in self.prop("Health"), 20))
        before = web_processes(p.pid)
        # As a configuration tool writes: a new file renamed over the old one.
        text = self.home.read_settings().replace(
            "Titles=A,B", "Titles=A,B,C").replace(
            "Urls=%s,%s" % (server.url("a"), server.url("b")),
            "Urls=%s,%s,%s" % (server.url("a"), server.url("b"), server.url("c")))
        new = self.home.settings + ".new"
        with open(new, "w") as f:
            f.write(text)
        os.rename(new, self.home.settings)
        changed = time.time()
        self.assertTrue(wait_for(lambda: self.site_titles() == ["A", "B", "C"], 10), self.prop("Sites"))
        self.assertLess(time.time() - changed, 10, "not read again while running")
        self.assertTrue(wait_for(lambda: "/c" in server.requests, 10))
        self.assertTrue(before <= web_processes(p.pid), "an untouched site lost its web process")
        # A half-written file changes nothing.
        with open(self.home.settings, "w") as f:
            f.write("[Sites]\nTitles=Only\nUrls=%s\n[Sett" % server.url("a"))
        self.assertTrue(self.wait_log(p, "The settings file %s cannot be read" % self.home.settings), self.log_of(p))
        self.assertEqual(self.site_titles(), ["A", "B", "C"])
        self.end(p)
        log = self.log_of(p)
        self.assertRegex(log, r"The settings file %s cannot be read: [^\n]*\. The settings in use stay\.\n"
                         % re.escape(self.home.settings))
        self.assertNotIn("stay..", log)

    # -- a site list from an address ------------------------------------------

    def test_the_site_list_comes_from_an_address_and_is_kept_for_when_it_is_down(self):
        server = self.serve({"a": page("A"), "b": page("B"), "c": page("C")})
        lists = SiteList("[Sites]\nTitles=A,B\nUrls=%s,%s\n" % (server.url("a"), server.url("b")))
        list_server = self.serve({"lobby.conf": lists})
        self.administrator("[Settings]\nSitesUrl=%s\n" % list_server.url("lobby.conf"))
        p = self.start("[Sites]\nTitles=Mine\nUrls=%s\n" % server.url("a"))
        self.assertTrue(wait_for(lambda: self.site_titles() == ["A", "B"], 15), self.prop("Sites"))
        # A changed answer is applied live.
        lists.text = "[Sites]\nTitles=A,B,C\nUrls=%s,%s,%s\n" % (server.url("a"), server.url("b"), server.url("c"))
        lists.etag = '"2"'
        self.assertEqual(self.gdbus("ReloadSettings").returncode, 0)
        self.assertTrue(wait_for(lambda: self.site_titles() == ["A", "B", "C"], 10), self.prop("Sites"))
        # Asked again with the copy it has: 304, nothing changes.
        asked = len(lists.asked)
        self.assertEqual(self.gdbus("ReloadSettings").returncode, 0)
        self.assertTrue(wait_for(lambda: len(lists.asked) > asked, 10))
        self.assertEqual(lists.asked[-1], '"2"')
        self.assertTrue(holds(lambda: self.site_titles() == ["A", "B", "C"], 1), self.prop("Sites"))
        self.end(p)
        # The address down at the next start: the kept list.
        list_server.stop()
        self.servers.remove(list_server)
        p = self.start()
        self.assertTrue(wait_for(lambda: self.site_titles() == ["A", "B", "C"], 15), self.prop("Sites"))
        self.end(p)

    def test_a_site_list_no_file_names_any_more_is_let_go_at_once(self):
        server = self.serve({"a": page("A"), "b": page("B"), "lobby": page("Lobby"), "mine": page("Mine")})
        lists = SiteList("[Sites]\nTitles=A,B\nUrls=%s,%s\n" % (server.url("a"), server.url("b")))
        list_address = self.serve({"lobby.conf": lists}).url("lobby.conf")
        self.administrator("[Settings]\nSitesUrl=%s\n[Sites]\nTitles=Lobby\nUrls=%s\n"
                           % (list_address, server.url("lobby")))
        p = self.start("[Sites]\nTitles=Mine\nUrls=%s\n" % server.url("mine"))
        self.assertTrue(wait_for(lambda: self.site_titles() == ["A", "B"], 15), self.prop("Sites"))
        kept = os.path.join(self.home.root, ".cache", "Quillon", "TabCarousel", "sites.conf")
        self.assertTrue(os.path.exists(kept))
        # Rewritten without SitesUrl, as a configuration tool writes: the
        # administrator's own sites, at once, and no kept list to fall back on.
        with open(self.admin + ".new", "w") as f:
            f.write("[Sites]\nTitles=Lobby\nUrls=%s\n" % server.url("lobby"))
        os.rename(self.admin + ".new", self.admin)
        self.assertTrue(wait_for(lambda: self.site_titles() == ["Lobby"], 10), self.prop("Sites"))
        self.find(p, pyatspi.ROLE_PAGE_TAB, "Lobby")
        self.assertFalse(os.path.exists(kept))
        shot("fleet-site-list-released")
        # Deleted: the user's own sites.
        os.unlink(self.admin)
        self.assertTrue(wait_for(lambda: self.site_titles() == ["Mine"], 10), self.prop("Sites"))
        self.find(p, pyatspi.ROLE_PAGE_TAB, "Mine")
        asked = len(lists.asked)
        self.assertEqual(self.gdbus("ReloadSettings").returncode, 0)
        self.assertTrue(wait_for(lambda: "/mine" in server.requests, 10))
        self.end(p)
        self.assertEqual(len(lists.asked), asked, "the address is not asked any more")
        self.assertEqual(self.home.values().get("Titles"), "Mine")
        log = self.log_of(p)
        released = log.find("The site list from %s no longer applies" % list_address)
        self.assertGreater(released, 0, log)
        self.assertIn("The site list kept in %s is forgotten." % kept, log)
        # Nothing says it is enforced after it went.
        self.assertLess(log.rfind("Settings enforced by %s" % list_address), released, log)


if __name__ == "__main__":
    unittest.main(verbosity=2)
