#!/usr/bin/python3
"""End-to-end: the tab strip as a person uses it: clicks on tabs, the tab
menu on the strip's empty part, tabs at every side, switched at run time."""
import unittest

import pyatspi

import screenshot
from desktop import ProgramTest, click, coloured, keys, role_text, shot, wait_for, windows_of

COLOURS = {"red": (255, 0, 0), "green": (0, 128, 0), "blue": (0, 0, 255)}


class TabStrip(ProgramTest):
    def sites(self, names, extra=""):
        server = self.serve({name: coloured(name, name) for name in names})
        titles = ",".join(n.capitalize() for n in names)
        urls = ",".join(server.url(n) for n in names)
        return "[Sites]\nTitles=%s\nUrls=%s\n%s[Forms]\nfrmMainLeft=50\nfrmMainTop=50\n" % (titles, urls, extra)

    def shown(self):
        """The colour of the page in the middle of the display area."""
        x, y, w, h = self.page_area
        rgb = tuple(screenshot.pixel(x + w // 2, y + h // 2))
        for name, value in COLOURS.items():
            if rgb == value:
                return name
        return None

    def wait_shown(self, colour, seconds=5):
        return wait_for(lambda: self.shown() == colour and colour, seconds) or self.shown()

    def tabs(self, p, role):
        return {name: node for name, node in self.accessibles(p, role, showing=True) if name in ("Red", "Green", "Blue")}

    def test_a_right_click_on_the_empty_strip_never_parts_the_tab_from_its_site(self):
        p = self.start(self.sites(["red", "green"]))
        frame = self.extents(self.find(p, pyatspi.ROLE_FRAME, "Tab Carousel"))
        self.page_area = (frame[0] + 50, frame[1] + 200, frame[2] - 100, frame[3] - 300)
        self.assertEqual(self.wait_shown("red", 15), "red")
        self.press(p, pyatspi.ROLE_PAGE_TAB, "Green")
        self.assertEqual(self.wait_shown("green"), "green")
        x, y, w, h = self.extents(self.find(p, pyatspi.ROLE_PAGE_TAB, "Green"))
        click(x + w + 200, y + h // 2, button=3)  # the strip, right of the last tab
        self.find(p, pyatspi.ROLE_MENU_ITEM, "Add new site")
        keys("Escape")
        self.assertTrue(wait_for(lambda: not self.accessibles(p, pyatspi.ROLE_MENU_ITEM, "Add new site", showing=True),
                                 10), "the menu stayed open")
        self.assertEqual(self.shown(), "green")
        tabs = self.tabs(p, pyatspi.ROLE_PAGE_TAB)
        self.assertTrue(self.selected(tabs["Green"]))
        self.assertFalse(self.selected(tabs["Red"]))
        self.press(p, pyatspi.ROLE_PAGE_TAB, "Red")
        self.assertEqual(self.wait_shown("red"), "red")
        self.press(p, pyatspi.ROLE_PAGE_TAB, "Green")
        self.assertEqual(self.wait_shown("green"), "green")
        self.end(p)

    def side_tabs(self, p):
        """Tabs at a side: (name -> extents) of the strip's buttons."""
        return {name: self.extents(node) for name, node in self.tabs(p, pyatspi.ROLE_TOGGLE_BUTTON).items()}

    def test_tabs_at_the_left_and_the_right_show_their_captions_beside_the_page(self):
        for mode, side in (("4", "left"), ("5", "right")):
            with self.subTest(side=side):
                p = self.start(self.sites(["red", "green", "blue"], "[Settings]\nViewMode=%s\n" % mode))
                frame = self.extents(self.find(p, pyatspi.ROLE_FRAME, "Tab Carousel"))
                tabs = wait_for(lambda: len(self.side_tabs(p)) == 3 and self.side_tabs(p), 10)
                self.assertTrue(tabs, "no tabs at the %s" % side)
                xs = {x for x, y, w, h in tabs.values()}
                self.assertEqual(len(xs), 1, "one column: %s" % tabs)
                self.assertLess(tabs["Red"][1], tabs["Green"][1])
                self.assertLess(tabs["Green"][1], tabs["Blue"][1])
                strip_left = min(xs)
                strip_right = max(x + w for x, y, w, h in tabs.values())
                top = tabs["Red"][1]
                # The page fills the rest, beside the strip.
                if side == "left":
                    self.page_area = (strip_right + 5, top, frame[0] + frame[2] - strip_right - 10, 300)
                    self.assertLess(strip_right, frame[0] + frame[2] // 3)
                else:
                    self.page_area = (frame[0] + 5, top, strip_left - frame[0] - 10, 300)
                    self.assertGreater(strip_left, frame[0] + 2 * frame[2] // 3)
                self.assertEqual(self.wait_shown("red", 15), "red")
                shot("tabs-%s" % side)
                self.press(p, pyatspi.ROLE_TOGGLE_BUTTON, "Blue")
                self.assertEqual(self.wait_shown("blue"), "blue")
                self.end(p)
                self.home = self.new_home()

    def test_side_tabs_that_do_not_fit_wrap_into_more_columns(self):
        titles = ",".join("Site%d" % i for i in range(24))
        p = self.start("[Sites]\nTitles=%s\nUrls=%s\n[Settings]\nViewMode=4\n[Forms]\nfrmMainLeft=50\n"
                       "frmMainTop=50\nfrmMainWidth=900\nfrmMainHeight=400\n" % (titles, ",".join(["about:blank"] * 24)))
        frame = self.extents(self.find(p, pyatspi.ROLE_FRAME, "Tab Carousel"))

        def buttons():
            try:
                return [self.extents(n) for name, n in self.accessibles(p, pyatspi.ROLE_TOGGLE_BUTTON, showing=True)
                        if name.startswith("Site")]
            except Exception:  # the tree may be slow to answer while 40 pages start
                return []

        found = wait_for(lambda: len(buttons()) == 24 and buttons(), 30)
        self.assertEqual(len(found or []), 24, "every tab on screen")
        self.assertGreaterEqual(len({x for x, y, w, h in found}), 2, "more than one column")
        for x, y, w, h in found:
            self.assertLessEqual(y + h, frame[1] + frame[3])
        shot("tabs-left-columns")
        self.end(p)

    def test_the_tab_style_switches_at_run_time(self):
        p = self.start(self.sites(["red", "green", "blue"], "[Settings]\nViewMode=4\n"))
        self.assertTrue(wait_for(lambda: len(self.side_tabs(p)) == 3, 10))
        frame = self.extents(self.find(p, pyatspi.ROLE_FRAME, "Tab Carousel"))
        self.page_area = (frame[0] + frame[2] // 4, frame[1] + frame[3] // 4, frame[2] // 2, frame[3] // 2)
        button, tab = pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_PAGE_TAB
        # Each choice, the tabs it shows and the ViewMode it stores at once.
        for choice, role, stored in (("Tabs right", button, "5"), ("Tabs top", tab, "2"), ("Buttons", button, "0"),
                                     ("Tabs bottom", tab, "3"), ("Tabs left", button, "4")):
            self.menu(p, "Setup", "Display")
            self.assertTrue(wait_for(lambda: windows_of(p.pid, "^Setup$"), 10))
            self.press(p, pyatspi.ROLE_RADIO_BUTTON, choice)
            self.press(p, pyatspi.ROLE_PUSH_BUTTON, "Ok")
            self.assertTrue(wait_for(lambda: not windows_of(p.pid, "^Setup$"), 10), choice)
            self.assertTrue(wait_for(lambda: self.home.values().get("ViewMode") == stored, 10),
                            (choice, self.home.values().get("ViewMode")))
            tabs = wait_for(lambda: len(self.tabs(p, role)) == 3 and self.tabs(p, role), 10)
            self.assertTrue(tabs, "no %s tabs after %s" % (role_text(role), choice))
            self.assertEqual(self.wait_shown("red", 15), "red", "the page after %s" % choice)
            shot("style-" + choice.replace(" ", "-").lower())
        self.end(p)
        self.assertEqual(self.home.values()["ViewMode"], "4")


if __name__ == "__main__":
    unittest.main(verbosity=2)
