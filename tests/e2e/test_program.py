#!/usr/bin/python3
"""End-to-end tests: start the real program as a person would and look at it
from outside: its windows (xdotool), its widgets (the accessibility tree),
its settings file and its exit code."""
import os
import shutil
import stat
import subprocess
import sys
import time
import unittest

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import screenshot  # noqa: E402
from desktop import BINARY, ProgramCase, geometry, run, wait_for, windows_of  # noqa: E402


def pointer_inside(window):
    where = dict(line.split("=") for line in run("xdotool", "getmouselocation", "--shell").split())
    x, y, width, height = geometry(window)
    return x <= int(where["X"]) < x + width and y <= int(where["Y"]) < y + height


class Program(ProgramCase):
    def test_first_start_writes_every_setting_and_the_geometry(self):
        p = self.start()
        self.assertFalse(os.path.exists(self.home.settings))
        self.end(p)
        text = self.home.read_settings()
        for line in ["ViewMode=2", "ProgressBar=2", "AddressBar=1", "HintProgressBar=1", "HintBrowserSelection=1",
                     "TimerRefreshEnabled=0", "TimerCycleEnabled=0", "TimerRefreshInterval=120",
                     "TimerCycleInterval=10", "Titles=New", "Urls=about:blank"]:
            self.assertIn(line, text)
        for name in ["frmMainTop=", "frmMainLeft=", "frmMainWidth=", "frmMainHeight="]:
            self.assertIn(name, text)
        self.assertEqual(stat.S_IMODE(os.stat(self.home.settings).st_mode), 0o600)

    def test_saved_geometry_is_restored(self):
        self.home.write_settings("[Forms]\nfrmMainTop=40\nfrmMainLeft=60\nfrmMainWidth=900\nfrmMainHeight=500\n")
        p = self.start()
        self.assertEqual(geometry(self.window), (60, 40, 900, 500))
        self.end(p)

    def test_a_second_start_activates_the_first_and_ends(self):
        first = self.start()
        second = self.launch()
        self.assertEqual(second.wait(timeout=self.ENDING), 0, self.log_of(second))
        self.assertEqual(len(windows_of(first.pid)), 1)
        self.assertEqual(windows_of(second.pid), [], "the second start showed a window")
        self.assertFalse(os.path.exists(self.home.settings), "the second start touched the settings")
        self.assertIsNone(first.poll())
        self.end(first)

    def test_a_copy_at_another_path_is_another_program(self):
        first = self.start()
        copy = os.path.join(self.home.root, "copy", "tabcarousel")
        os.makedirs(os.path.dirname(copy))
        shutil.copy2(BINARY, copy)
        second = self.start(binary=copy)
        self.assertIsNone(first.poll())
        self.end(second)
        self.end(first)

    def test_a_crashed_instance_does_not_block_the_next_start(self):
        crashed = self.start()
        crashed.kill()
        crashed.wait()
        again = self.start()
        self.end(again)

    def test_tab_captions_are_in_the_accessibility_tree(self):
        urls = [self.home.page(name, "<title>%s page</title><body style='background:%s'>" % (name, name.lower()))
                for name in ["Red", "Green", "Blue"]]
        self.home.write_settings("[Sites]\nTitles=Red,Green,Blue\nUrls=%s\n" % ",".join(urls))
        p = self.start()

        def tabs():
            return [name for name, _ in self.accessibles(p, pyatspi.ROLE_PAGE_TAB)]

        self.assertEqual(wait_for(lambda: tabs() == ["Red", "Green", "Blue"] and tabs(), 20),
                         ["Red", "Green", "Blue"])
        self.end(p)

    def make_pages(self, pages):
        return [self.home.page(name, html) for name, html in pages]

    def test_cycling_steps_through_the_sites_and_wraps(self):
        colours = {"red": (255, 0, 0), "green": (0, 128, 0), "blue": (0, 0, 255)}
        urls = self.make_pages([(c, "<title>%s</title><body style='background:%s'>" % (c, c)) for c in colours])
        self.home.write_settings("[Sites]\nTitles=Red,Green,Blue\nUrls=%s\n[Settings]\nTimerCycleEnabled=1\n"
                                 "TimerCycleInterval=1\n[Forms]\nfrmMainTop=0\nfrmMainLeft=0\n" % ",".join(urls))
        p = self.start()

        def shown():
            pixel = screenshot.pixel(600, 400)
            rgb = tuple(pixel[:3])
            for name, value in colours.items():
                if rgb == value:
                    return name
            return None

        # Colours as they change; the first may be missed while pages load,
        # so the steps are looked for anywhere in what was seen.
        seen = []
        end = time.time() + 25
        while time.time() < end and len(seen) < 8:
            colour = shown()
            if colour and (not seen or seen[-1] != colour):
                seen.append(colour)
            time.sleep(0.1)
        steps = [seen[i:i + 4] for i in range(len(seen))]
        self.assertIn(["red", "green", "blue", "red"], steps, seen)
        self.end(p)

    def test_keys_typed_into_a_page_stay_in_the_page(self):
        # The form tells the server once it has been laid out.
        server = self.serve({
            "form": "<body onload=\"fetch('/ready')\"><form action='result' method='get' style='margin:0'>"
                    "<input name=a style='width:300px;height:30px' onfocus=\"fetch('/focused')\">"
                    "<input name=b><input type=submit></form>",
            "result": "<title>result</title>"})
        self.home.write_settings("[Sites]\nTitles=New\nUrls=%s\n[Forms]\nfrmMainTop=0\nfrmMainLeft=0\n"
                                 % server.url("form"))
        p = self.start()
        self.assertTrue(wait_for(lambda: server.count("ready"), 30), server.requests)
        # Into the first field, Tab to the second, a typo mended with
        # Backspace, Enter to submit: all of it must reach the page.
        subprocess.run(["xdotool", "mousemove", "--window", self.window, "60", "85", "click", "1"])
        # Typed once the field has the focus: a key before that is the window's.
        self.assertTrue(wait_for(lambda: server.count("focused"), 30), server.requests)
        subprocess.run(["xdotool", "type", "--delay", "50", "one"])
        subprocess.run(["xdotool", "key", "--delay", "50", "Tab"])
        subprocess.run(["xdotool", "type", "--delay", "50", "twoo"])
        subprocess.run(["xdotool", "key", "--delay", "50", "BackSpace", "Return"])
        self.assertTrue(wait_for(lambda: "/result?a=one&b=two" in server.requests, 30), server.requests)
        self.assertTrue(wait_for(lambda: self.bus.site_titles() == ["result"], 30), self.bus.prop("Sites"))
        self.end(p)
        # The site, still called "New", took the result page's title and address.
        text = self.home.read_settings()
        self.assertIn("Titles=result", text)
        self.assertIn("/result?a=one&b=two", text)

    def test_about_box_from_the_menu_shows_the_address_panel_and_ends_with_the_program(self):
        self.home.write_settings("[Forms]\nfrmMainTop=0\nfrmMainLeft=0\n")
        p = self.start()
        self.press(p, pyatspi.ROLE_PUSH_BUTTON, "Menu")
        self.find(p, pyatspi.ROLE_MENU, "Info")  # the menu is open: its keys reach it
        subprocess.run(["xdotool", "key", "--delay", "200", "i", "a"])

        def about():
            found = windows_of(p.pid, "^About$")
            return found[0] if found else None

        window = wait_for(about, 10)
        self.assertTrue(window, "the About box did not appear")
        # Typing "url" over the box swaps in the program's addresses.
        subprocess.run(["xdotool", "mousemove", "--window", window, "20", "20"])
        self.assertTrue(wait_for(lambda: pointer_inside(window), 10), "the pointer is not over the About box")
        # The box has the keyboard once it is the active window.
        self.assertTrue(wait_for(lambda: [n for _, n in self.accessibles(p, (pyatspi.ROLE_DIALOG, pyatspi.ROLE_FRAME),
                                                                         "About", showing=True)
                                          if n.getState().contains(pyatspi.STATE_ACTIVE)], 10), "the box is not active")
        subprocess.run(["xdotool", "type", "--delay", "100", "url"])

        def addresses():
            for name, node in self.accessibles(p, pyatspi.ROLE_TEXT, panes=True):
                try:
                    text = node.queryText().getText(0, -1)
                    showing = node.getState().contains(pyatspi.STATE_SHOWING)
                except Exception:
                    continue
                if showing and "Download:" in text:
                    return text
            return None

        text = wait_for(addresses, 10)
        self.assertIsNotNone(text)
        self.assertIn("https://www.quillon.example/software/tabcarousel.htm", text)
        self.assertIn("https://www.quillon.example/software/download/tabcarousel.zip", text)
        # Asked to end while the box is open, the program still ends cleanly,
        # and writes its settings: the file held none of them.
        self.end(p)
        values = self.home.values()
        self.assertEqual(values.get("ViewMode"), "2")
        self.assertIn("frmMainWidth", values)


if __name__ == "__main__":
    unittest.main(verbosity=2)
