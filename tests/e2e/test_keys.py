#!/usr/bin/python3
"""End-to-end: the program's keys pressed with the focus in a page, in the
address box and on the tab strip; F11 there and back again; no row of a page
in the background over the page shown, in any view mode or full screen; the
toolbar's Ctrl captions coming back; an address typed while a page loads; the
tab hint gone in full screen. Real keys and pointer through XTest under
openbox; results from the screen, the loopback server's log, the
accessibility tree and the settings file."""
import re
import subprocess
import threading
import time
import unittest

import screenshot
from desktop import ProgramTest, click, coloured, frame_of, holds, keys, run, shot, wait_for, xdotool

SCREEN = (1600, 1000)
PLACED = "[Forms]\nfrmMainLeft=100\nfrmMainTop=80\nfrmMainWidth=1000\nfrmMainHeight=640\n"
COLOURS = {"red": (255, 0, 0), "green": (0, 128, 0), "blue": (0, 0, 255), "yellow": (255, 255, 0),
           "purple": (128, 0, 128)}


def reporting(name, colour):
    """A page that tells the server its width in CSS pixels each time it loads."""
    return ("<title>%s</title><body style='margin:0;background:%s'><script>"
            "fetch('/report-%s?w=' + window.innerWidth)</script></body>" % (name, colour, name.lower()))


def near(pixel, colour, slack=40):
    return all(abs(a - b) <= slack for a, b in zip(pixel, colour))


def noise(log):
    """The toolkit's critical messages and warnings in a log (the program's own warnings are news)."""
    return [line for line in log.splitlines()
            if re.search(r"CRITICAL|WARNING \*\*", line) and "tabcarousel-WARNING" not in line]


def tooltip_windows():
    """The hint (tooltip) windows mapped on the display now."""
    script = ("for w in $(xwininfo -root -children | sed -n 's/^ *\\(0x[0-9a-f]*\\) .*/\\1/p'); do "
              "xprop -id $w _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_TOOLTIP && "
              "xwininfo -id $w | grep -q 'Map State: IsViewable' && echo $w; done")
    return subprocess.run(["sh", "-c", script], capture_output=True, text=True).stdout.split()


class KeysTest(ProgramTest):
    # The accessibility tree, by role constant (the names of roles differ
    # between versions of AT-SPI).

    def nodes(self, p, role, name=None, showing=True):
        return [node for _, node in self.accessibles(p, None, name, showing) if node.getRole() == role]

    def node(self, p, role, name=None, seconds=10):
        found = wait_for(lambda: self.nodes(p, role, name), seconds)
        self.assertTrue(found, "no %s %r on screen" % (role, name))
        return found[0]

    def selected_tab(self, p):
        import pyatspi
        for node in self.nodes(p, pyatspi.ROLE_PAGE_TAB):
            if node.getState().contains(pyatspi.STATE_SELECTED):
                return node.name
        return None

    def captions(self, p):
        import pyatspi
        return sorted(node.name.strip() for node in self.nodes(p, pyatspi.ROLE_PUSH_BUTTON)
                      if node.name.strip().startswith(("Home", "Refresh", "Stop"))
                      and node.getState().contains(pyatspi.STATE_ENABLED))  # not the greyed-out spare button

    def address_box(self, p):
        import pyatspi
        return self.node(p, pyatspi.ROLE_TEXT)

    def address(self, p):
        return self.address_box(p).queryText().getText(0, -1)

    def frame(self, p):
        import pyatspi
        return self.extents(self.node(p, pyatspi.ROLE_FRAME))

    def toolbar_shown(self, p):
        import pyatspi
        return bool(self.nodes(p, pyatspi.ROLE_PUSH_BUTTON, "Menu"))

    def page_point(self, p):
        """A point in the middle of the page shown: below the bars and the tabs."""
        x, y, w, h = self.frame(p)
        return x + w // 2, y + h * 2 // 3

    # Where the focus goes before a key.

    def focus(self, p, place):
        import pyatspi
        if place == "page":
            click(*self.page_point(p))
        elif place == "address":
            x, y, w, h = self.extents(self.address_box(p))
            click(x + w // 2, y + h // 2)
        else:  # the selected tab, clicked: the strip has the focus, the site stays
            tab = [n for n in self.nodes(p, pyatspi.ROLE_PAGE_TAB) if n.getState().contains(pyatspi.STATE_SELECTED)]
            x, y, w, h = self.extents(tab[0])
            click(x + w // 2, y + h // 2)
        time.sleep(0.2)


class EveryKey(KeysTest):
    def test_each_key_works_with_the_focus_in_the_page_the_address_box_and_the_tab_strip(self):
        import pyatspi
        names = ("Red", "Green", "Blue", "Yellow")
        pages = {n.lower(): reporting(n, n.lower()) for n in names}
        pages["purple"] = coloured("Purple", "purple")
        server = self.serve(pages)
        urls = ",".join(server.url(n.lower()) for n in names)
        p = self.start(PLACED + "[Settings]\nPauseSeconds=0\n[Sites]\nTitles=%s\nUrls=%s\n" % (",".join(names), urls))
        self.assertTrue(wait_for(lambda: all(server.requests.count("/%s" % n.lower()) for n in names), 20),
                        server.requests)
        self.assertEqual(wait_for(lambda: self.selected_tab(p), 5), "Red")

        def loads(name):
            return server.requests.count("/" + name)

        def widths():
            return [int(r.split("=")[1]) for r in server.requests if r.startswith("/report-red?")]

        full_width = widths()[-1]
        for place in ("page", "address", "strip"):
            with self.subTest(place=place):
                # The sites in turn, forward and back.
                for key, tab in (("ctrl+Tab", "Green"), ("ctrl+Tab", "Blue"), ("ctrl+shift+Tab", "Green"),
                                 ("ctrl+Page_Down", "Blue"), ("ctrl+Page_Up", "Green"), ("ctrl+9", "Yellow"),
                                 ("ctrl+2", "Green"), ("ctrl+Tab", "Blue"), ("ctrl+Tab", "Yellow"),
                                 ("ctrl+Tab", "Red"), ("ctrl+shift+Tab", "Yellow"), ("ctrl+1", "Red")):
                    self.focus(p, place)
                    keys(key)
                    self.assertTrue(wait_for(lambda: self.selected_tab(p) == tab, 10),
                                    "%s: %s instead of %s" % (key, self.selected_tab(p), tab))
                # F5 reloads the site shown, Ctrl+F5 and Ctrl+Shift+R every site.
                before = {n.lower(): loads(n.lower()) for n in names}
                self.focus(p, place)
                keys("F5")
                self.assertTrue(wait_for(lambda: loads("red") == before["red"] + 1, 10), server.requests)
                self.assertTrue(holds(lambda: [loads(n.lower()) for n in names[1:]] ==
                                      [before[n.lower()] for n in names[1:]], 1), server.requests)
                for key in ("ctrl+F5", "ctrl+shift+r"):
                    before = {n.lower(): loads(n.lower()) for n in names}
                    self.focus(p, place)
                    keys(key)
                    self.assertTrue(wait_for(lambda: all(loads(n.lower()) == before[n.lower()] + 1 for n in names), 10),
                                    "%s: %s" % (key, server.requests))
                # Zoom: two steps in, one out, the page reloaded to tell its width.
                for key in ("ctrl+plus", "ctrl+KP_Add", "ctrl+minus", "F5"):
                    self.focus(p, place)
                    keys(key)
                self.assertTrue(wait_for(lambda: abs(widths()[-1] * 1.1 - full_width) <= 3, 5),
                                (widths(), full_width))
                for key in ("ctrl+0", "F5"):
                    self.focus(p, place)
                    keys(key)
                self.assertTrue(wait_for(lambda: abs(widths()[-1] - full_width) <= 1, 5), (widths(), full_width))
                # Ctrl+L and F6: the focus in the address box, its text selected.
                for key in ("ctrl+l", "F6"):
                    self.focus(p, place)
                    keys(key)
                    box = self.address_box(p)
                    self.assertTrue(wait_for(lambda: box.getState().contains(pyatspi.STATE_FOCUSED), 3), key)
                    text = box.queryText()
                    self.assertEqual(text.getNSelections(), 1, key)
                    self.assertEqual(tuple(text.getSelection(0)), (0, text.characterCount), key)
                # Back and forward: the shown site goes to another page, then back to its own.
                x, y, w, h = self.extents(self.address_box(p))
                click(x + w // 2, y + h // 2)
                keys("ctrl+a")
                run("xdotool", "type", "--delay", "30", server.url("purple"))
                keys("Return")
                self.assertTrue(wait_for(lambda: near(screenshot.pixel(*self.page_point(p)), COLOURS["purple"]), 10))
                for key, colour in (("alt+Left", "red"), ("alt+Right", "purple"), ("alt+Left", "red")):
                    self.focus(p, place)
                    keys(key)
                    self.assertTrue(wait_for(lambda: near(screenshot.pixel(*self.page_point(p)), COLOURS[colour]), 10),
                                    "%s: %s" % (key, screenshot.pixel(*self.page_point(p))))
                # F11: the page alone on the screen, and back.
                self.focus(p, place)
                keys("F11")
                self.assertTrue(wait_for(lambda: self.frame(p)[2:] == SCREEN and not self.toolbar_shown(p), 10))
                if place == "page":
                    shot("keys-full-screen")
                keys("F11")
                self.assertTrue(wait_for(lambda: self.toolbar_shown(p) and self.frame(p)[2:] != SCREEN, 10))
        # The zoom of a site is kept in the settings.
        self.focus(p, "page")
        keys("ctrl+plus", "ctrl+plus", "ctrl+plus")
        keys("ctrl+2", "ctrl+minus")
        self.end(p)
        self.assertEqual(self.home.values()["Zoom"], "130,90,,")


class FullScreen(KeysTest):
    def test_f11_on_and_off_three_times_in_a_row_brings_the_window_back_each_time(self):
        server = self.serve({"red": coloured("Red", "red")})
        p = self.start(PLACED + "[Sites]\nTitles=Red\nUrls=%s\n" % server.url("red"))
        self.assertTrue(wait_for(lambda: self.toolbar_shown(p), 10))
        window = self.frame(p)
        click(*self.page_point(p))  # into the page, as a person would, and nothing in between from here on
        for _ in range(3):
            keys("F11")
            self.assertTrue(wait_for(lambda: self.frame(p)[2:] == SCREEN and not self.toolbar_shown(p), 5),
                            self.frame(p))
            time.sleep(2)
            keys("F11")
            self.assertTrue(wait_for(lambda: self.toolbar_shown(p) and self.frame(p) == window, 5),
                            (self.frame(p), window))
            time.sleep(2)
        shot("f11-back")
        self.end(p)
        self.assertEqual(self.home.values()["FullScreen"], "0")

    def column_faults(self, p, full):
        """What is wrong down the middle column of the window (of the screen in
        full screen): rows of a page in the background, the page shown broken
        up, or not reaching the edges in full screen."""
        x, y, w, h = (0, 0) + SCREEN if full else self.frame(p)
        region = screenshot.region(x + w // 2, y, 1, h)
        column, stride = region.get_pixels(), region.get_rowstride()
        pixels = [tuple(column[i * stride:i * stride + 3]) for i in range(h)]
        faults = [("another page's row", i) for i, c in enumerate(pixels)
                  if near(c, COLOURS["green"], 20) or near(c, COLOURS["blue"], 20)]
        reds = [i for i, c in enumerate(pixels) if c == COLOURS["red"]]
        if not reds or reds != list(range(reds[0], reds[-1] + 1)):
            faults.append(("the page's rows broken up", len(reds)))
        elif full and (reds[0], reds[-1]) != (0, h - 1):
            faults.append(("the page does not reach the screen's edges", (reds[0], reds[-1])))
        elif not full and len(reds) <= h // 2:
            faults.append(("the page is under half the window", len(reds)))
        return faults

    def test_no_row_of_a_page_in_the_background_shows_in_any_view_mode_or_full_screen(self):
        server = self.serve({n: coloured(n.capitalize(), n) for n in ("red", "green", "blue")})
        sites = "[Sites]\nTitles=Red,Green,Blue\nUrls=%s\n" % ",".join(server.url(n) for n in ("red", "green", "blue"))
        for mode in range(6):
            with self.subTest(mode=mode):
                before = list(server.requests)
                p = self.start(PLACED + "[Settings]\nViewMode=%d\n" % mode + sites)
                try:
                    self.assertTrue(wait_for(lambda: all(server.requests.count("/" + n) > before.count("/" + n)
                                                         for n in ("green", "blue")), 20))
                    self.assertTrue(wait_for(lambda: near(screenshot.pixel(*self.page_point(p)), COLOURS["red"]), 10))
                    for full in (False, True):
                        if full:
                            click(*self.page_point(p))
                            keys("F11")
                            self.assertTrue(wait_for(lambda: self.frame(p)[2:] == SCREEN, 10))
                            xdotool("mousemove", 10, 10)
                        # Once the window has settled, down a column through its middle.
                        wait_for(lambda: not self.column_faults(p, full), 10)
                        shot("view-mode-%d%s" % (mode, "-full-screen" if full else ""))
                        self.assertEqual(self.column_faults(p, full), [], "full screen %s" % full)
                    keys("F11")
                    self.assertTrue(wait_for(lambda: self.toolbar_shown(p), 5))
                    self.end(p)
                    self.assertEqual(noise(self.log_of(p)), [])
                finally:
                    if p.poll() is None:  # a failed mode leaves no copy behind for the next one
                        p.kill()
                        p.wait()


class CtrlCaptions(KeysTest):
    def test_the_captions_come_back_after_ctrl_wherever_the_focus_is(self):
        server = self.serve({n: coloured(n.capitalize(), n) for n in ("red", "green")})
        p = self.start(PLACED + "[Settings]\nPauseSeconds=0\n[Sites]\nTitles=Red,Green\nUrls=%s,%s\n"
                       % (server.url("red"), server.url("green")))
        plain = ["Home", "Refresh", "Stop"]
        self.assertEqual(wait_for(lambda: self.captions(p), 10), plain)
        for place in ("address", "page"):
            for i in range(10):
                self.focus(p, place)
                xdotool("keydown", "ctrl")
                self.assertTrue(wait_for(lambda: self.captions(p) == ["Home all", "Refresh all", "Stop all"], 10),
                                "%s, time %d: %s while Ctrl is held" % (place, i + 1, self.captions(p)))
                xdotool("keyup", "ctrl")
                self.assertTrue(wait_for(lambda: self.captions(p) == plain, 10),
                                "%s, time %d: %s after Ctrl" % (place, i + 1, self.captions(p)))
                keys("ctrl+Tab")
                time.sleep(0.3)
                self.assertTrue(wait_for(lambda: self.captions(p) == plain, 10),
                                "%s, time %d: %s after Ctrl+Tab" % (place, i + 1, self.captions(p)))
        self.end(p)


class Held:
    """A page that arrives only when let go (or the test ends)."""

    def __init__(self, html):
        self.html = html
        self.release = threading.Event()

    def __call__(self, handler):
        self.release.wait(60)
        return 200, {"Content-Type": "text/html"}, self.html.encode()


class AddressBox(KeysTest):
    def test_an_address_typed_while_the_first_page_loads_stays_and_enter_loads_it(self):
        slow = Held(coloured("Slow", "blue"))
        self.addCleanup(slow.release.set)
        server = self.serve({"slow": slow, "typed": coloured("Typed", "green"), "red": coloured("Red", "red")})
        p = self.start(PLACED + "[Sites]\nTitles=Slow,Red\nUrls=%s,%s\n" % (server.url("slow"), server.url("red")))
        self.assertTrue(wait_for(lambda: "/slow" in server.requests, 10))
        typed = server.url("typed")
        x, y, w, h = self.extents(self.address_box(p))
        click(x + w // 2, y + h // 2)
        keys("ctrl+a")
        run("xdotool", "type", "--delay", "30", typed)
        # The other site loads meanwhile; then the slow page arrives.
        self.assertTrue(wait_for(lambda: "/red" in server.requests, 10))
        self.assertTrue(holds(lambda: self.address(p) == typed, 1), self.address(p))
        slow.release.set()
        self.assertTrue(wait_for(lambda: near(screenshot.pixel(*self.page_point(p)), COLOURS["blue"]), 20),
                        "the slow page has not come")
        self.assertEqual(self.address(p), typed)
        shot("address-kept")
        keys("Return")
        self.assertTrue(wait_for(lambda: "/typed" in server.requests, 10), server.requests)
        self.assertTrue(wait_for(lambda: near(screenshot.pixel(*self.page_point(p)), COLOURS["green"]), 10))
        self.assertTrue(wait_for(lambda: self.address(p) == typed, 5), self.address(p))
        # Esc, and leaving the box, bring the page's address back.
        for leave in ("Escape", "click"):
            click(x + w // 2, y + h // 2)
            keys("ctrl+a")
            run("xdotool", "type", "--delay", "30", "elsewhere.example")
            self.assertEqual(self.address(p), "elsewhere.example")
            if leave == "Escape":
                keys("Escape")
            else:
                click(*self.page_point(p))
            self.assertTrue(wait_for(lambda: self.address(p) == typed, 3), (leave, self.address(p)))
        self.end(p)


class Hint(KeysTest):
    def test_a_tab_hint_goes_with_the_pointer_and_full_screen_and_none_shows_there(self):
        import pyatspi
        server = self.serve({n: coloured(n.capitalize(), n) for n in ("red", "green")})
        p = self.start(PLACED + "[Sites]\nTitles=Red,Green\nUrls=%s,%s\n" % (server.url("red"), server.url("green")))
        self.assertTrue(wait_for(lambda: near(screenshot.pixel(*self.page_point(p)), COLOURS["red"]), 10))
        click(*self.page_point(p))
        tab = self.node(p, pyatspi.ROLE_PAGE_TAB, "Green")
        x, y, w, h = self.extents(tab)

        def hover_tab():
            xdotool("mousemove", x + w // 2, y + h // 2)
            xdotool("mousemove", x + w // 2 + 3, y + h // 2)
            return wait_for(tooltip_windows, 5)

        self.assertTrue(hover_tab(), "no hint over the tab")
        shot("hint-over-tab")
        # Off the tab, onto the page: the hint goes and none comes there.
        xdotool("mousemove", *self.page_point(p))
        self.assertTrue(wait_for(lambda: not tooltip_windows(), 3), "the hint stayed over the page")
        for dx in range(0, 40, 8):
            xdotool("mousemove", self.page_point(p)[0] + dx, self.page_point(p)[1])
        self.assertTrue(holds(lambda: tooltip_windows() == [], 1.5), "a hint over the page")
        # A hint shown just before F11 is gone after it, and none shows in full screen.
        self.assertTrue(hover_tab(), "no hint over the tab")
        keys("F11")
        self.assertTrue(wait_for(lambda: self.frame(p)[2:] == SCREEN, 5))
        self.assertTrue(wait_for(lambda: not tooltip_windows(), 2), "the hint stayed in full screen")
        for point in ((x + w // 2, y + h // 2), (800, 20), (800, 500), (30, 900)):
            xdotool("mousemove", *point)
            xdotool("mousemove", point[0] + 3, point[1] + 3)
            self.assertTrue(holds(lambda: tooltip_windows() == [], 1.2), "a hint in full screen at %s" % (point,))
        shot("full-screen-no-hint")
        self.assertTrue(all(near(screenshot.pixel(px, py), COLOURS["red"]) for px in (100, 800, 1500)
                            for py in (5, 500, 995)))
        keys("F11")
        self.assertTrue(wait_for(lambda: self.toolbar_shown(p), 5))
        self.end(p)


class Closing(KeysTest):
    def test_no_critical_or_warning_of_the_toolkit_at_start_or_close(self):
        import pyatspi
        server = self.serve({n: coloured(n.capitalize(), n) for n in ("red", "green", "blue")})
        sites = "[Sites]\nTitles=Red,Green,Blue\nUrls=%s\n" % ",".join(server.url(n) for n in ("red", "green", "blue"))
        for how in ("alt+F4", "close box"):
            with self.subTest(how=how):
                p = self.start(PLACED + sites)
                try:
                    self.assertTrue(wait_for(lambda: near(screenshot.pixel(*self.page_point(p)), COLOURS["red"]), 10))
                    # The tabs as a screen reader sees them, and the pointer over them.
                    for name in ("Green", "Blue"):
                        x, y, w, h = self.extents(self.node(p, pyatspi.ROLE_PAGE_TAB, name))
                        xdotool("mousemove", x + w // 2, y + h // 2)
                        time.sleep(0.7)
                    if how == "alt+F4":
                        keys("alt+F4")
                    else:
                        x, y, w, h = frame_of(self.window)
                        click(x + w - 10, y + 10)  # openbox's close button, at the title bar's right end
                    self.assertEqual(p.wait(timeout=15), 0)
                    log = self.log_of(p)
                    self.assertIn("Ending: the window was closed", log)
                    self.assertEqual(noise(log), [], log)
                finally:
                    if p.poll() is None:
                        p.kill()
                        p.wait()


if __name__ == "__main__":
    unittest.main(verbosity=2)
