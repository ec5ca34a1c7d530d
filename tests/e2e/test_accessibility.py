#!/usr/bin/python3
"""End-to-end: what a screen reader and a keyboard user meet: every text
readable in the accessibility tree, controls reachable and usable with keys,
links that open only on a real click, the address box as typed."""
import os
import stat
import time
import unittest

import pyatspi

import screenshot
from desktop import MENU_ROLES, ProgramTest, click, coloured, holds, keys, opaque, shot, wait_for, windows_of, xdotool

PLACED = "[Forms]\nfrmMainLeft=40\nfrmMainTop=40\n"


class Accessibility(ProgramTest):
    def open_about(self, p):
        self.menu(p, "Info", "About")
        self.assertTrue(wait_for(lambda: windows_of(p.pid, "^About$"), 10), "no About box")
        self.assertTrue(wait_for(lambda: opaque(windows_of(p.pid, "^About$")[0]), 10), "the box did not fade in")

    def labels(self, p):
        return [name for name, _ in self.accessibles(p, pyatspi.ROLE_LABEL, showing=True)]

    def test_the_about_box_texts_are_in_the_tree(self):
        p = self.start(PLACED)
        self.open_about(p)
        labels = wait_for(lambda: len(self.labels(p)) >= 5 and self.labels(p), 5)
        self.assertIn("Tab Carousel", labels)
        self.assertTrue([t for t in labels if t.startswith("Version 1.1")], labels)
        self.assertIn("A freeware application by Quillon", labels)
        self.assertTrue([t for t in labels if "@" in t], "no e-mail text: %s" % labels)
        self.assertIn("More freeware and updates", labels)
        self.assertTrue([t for t in labels if t.startswith("Copyright 2003-")], "no notice: %s" % labels)
        shot("about-box")
        self.end(p)

    def test_the_menu_button_pressed_by_a_screen_reader_leaves_the_program_answering(self):
        p = self.start(PLACED)
        button = self.find(p, pyatspi.ROLE_PUSH_BUTTON, "Menu")
        # A call that waited for the menu would wait until it closed, and
        # the bus's own timeout (25 s) would end it: a generous bound tells.
        started = time.time()
        button.queryAction().doAction(0)
        self.assertLess(time.time() - started, 10, "the action call waited for the menu")
        self.find(p, pyatspi.ROLE_MENU_ITEM, "Search")
        # Still answering: the tree can be read while the menu is open.
        started = time.time()
        self.assertTrue(self.accessibles(p, pyatspi.ROLE_PUSH_BUTTON, "Back"))
        self.assertLess(time.time() - started, 10)
        keys("Escape")
        self.assertTrue(wait_for(lambda: not self.accessibles(p, MENU_ROLES, showing=True), 10), "the menu stayed")
        xdotool("windowactivate", "--sync", self.window)
        keys("alt+F4")
        self.assertEqual(p.wait(timeout=self.ENDING), 0)

    def focused(self, p):
        for name, node in self.accessibles(p):
            try:
                if node.getState().contains(pyatspi.STATE_FOCUSED):
                    return node.getRole(), name
            except Exception:
                continue
        return None

    def test_the_keyboard_reaches_every_control_in_order_and_opens_both_menus(self):
        p = self.start(PLACED + "[Sites]\nTitles=One,Two\nUrls=about:blank,about:blank\n")
        xdotool("windowactivate", "--sync", self.window)
        # From the address box back through the tool bar (a page keeps Tab
        # for its own links, so the way round ends in it), then forward.
        box = self.find(p, pyatspi.ROLE_TEXT, None)
        x, y, w, h = self.extents(box)
        click(x + w // 2, y + h // 2)
        seen = []
        for _ in range(6):
            keys("shift+Tab")
            now = wait_for(lambda: self.focused(p), 1)
            if now and now not in seen:
                seen.append(now)
        names = [name for role, name in seen]
        self.assertEqual(names, ["Stop", "Refresh", "Home", "Forward", "Back", "Menu"], seen)
        for _ in range(6):
            keys("Tab")
        self.assertTrue(wait_for(lambda: self.focused(p) == (pyatspi.ROLE_TEXT, ""), 2), self.focused(p))
        # From the address box: Tab leads to the tab strip, whose menu key
        # opens the tab menu ...
        box = self.find(p, pyatspi.ROLE_TEXT, None)
        x, y, w, h = self.extents(box)
        click(x + w // 2, y + h // 2)
        keys("Tab", "Menu")
        self.find(p, pyatspi.ROLE_MENU_ITEM, "Add new site")
        keys("Escape")
        # ... and six steps back is the menu button, which opens with Space.
        click(x + w // 2, y + h // 2)
        keys(*["shift+Tab"] * 6)
        self.assertEqual(wait_for(lambda: self.focused(p), 1), (pyatspi.ROLE_PUSH_BUTTON, "Menu"))
        keys("space")
        self.find(p, pyatspi.ROLE_MENU_ITEM, "Search")
        keys("Escape")
        self.end(p)

    def test_a_link_opens_only_when_pressed_and_released_on_it(self):
        # The desktop's opener is ours: it notes what it was asked to open.
        tools = os.path.join(self.home.root, "bin")
        os.mkdir(tools)
        opened = os.path.join(self.home.root, "opened")
        opener = os.path.join(tools, "xdg-open")
        with open(opener, "w") as f:
            f.write("#!/bin/sh\necho \"$@\" >> %s\n" % opened)
        os.chmod(opener, stat.S_IRWXU)
        # ... also where the desktop asks GIO, whatever browser the machine has.
        applications = os.path.join(self.home.root, ".local", "share", "applications")
        os.makedirs(applications)
        with open(os.path.join(applications, "opener.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Opener\nExec=%s %%u\n"
                    "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n" % opener)
        os.makedirs(os.path.join(self.home.root, ".config"), exist_ok=True)
        with open(os.path.join(self.home.root, ".config", "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\nx-scheme-handler/http=opener.desktop\n"
                    "x-scheme-handler/https=opener.desktop\n")
        p = self.start(PLACED, env={"PATH": tools + ":" + os.environ["PATH"]})
        self.open_about(p)
        link = self.find(p, pyatspi.ROLE_LABEL, "More freeware and updates")
        x, y, w, h = self.extents(link)
        xdotool("mousemove", x + w // 2, y + h // 2)
        xdotool("mousedown", 1)
        xdotool("mousemove", x + w // 2, y + h + 40)
        xdotool("mouseup", 1)
        self.assertTrue(holds(lambda: not os.path.exists(opened), 1), "a press dragged off the link opened it")
        click(x + w // 2, y + h // 2)
        self.assertTrue(wait_for(lambda: os.path.exists(opened), 5), "a click on the link opened nothing")
        with open(opened) as f:
            self.assertIn("https://www.quillon.example/software", f.read())
        self.end(p)

    def test_the_address_box_keeps_case_and_completes_the_scheme(self):
        server = self.serve({"CaseTest.html": coloured("Case", "blue")})
        p = self.start(PLACED + "[Sites]\nTitles=One\nUrls=about:blank\n")
        box = self.find(p, pyatspi.ROLE_TEXT, None)
        x, y, w, h = self.extents(box)
        for typed in (server.url("CaseTest.html"), server.url("CaseTest.html").replace("http://", "")):
            server.requests.clear()
            click(x + w // 2, y + h // 2)
            keys("ctrl+a")
            xdotool("type", "--delay", "30", typed)
            keys("Return")
            self.assertTrue(wait_for(lambda: "/CaseTest.html" in server.requests, 10),
                            "%r loaded %s" % (typed, server.requests))
            self.assertTrue(wait_for(lambda: box.queryText().getText(0, -1) == server.url("CaseTest.html"), 5),
                            box.queryText().getText(0, -1))
        shot("address-box")
        self.end(p)


if __name__ == "__main__":
    unittest.main(verbosity=2)
