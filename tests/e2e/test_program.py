#!/usr/bin/python3
"""End-to-end tests: start the real program as a person would and look at it
from outside: its windows (xdotool), its widgets (the accessibility tree),
its settings file and its exit code."""
import os
import sys
import shutil
import signal
import stat
import subprocess
import tempfile
import time
import unittest

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import screenshot  # noqa: E402

BINARY = os.environ.get("TC_BINARY", os.path.join(os.path.dirname(__file__), "../../build/tabcarousel"))


def windows_of(pid):
    found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name", "Tab Carousel"],
                           capture_output=True, text=True)
    return found.stdout.split()


def wait_for(condition, seconds=20.0):
    end = time.time() + seconds
    while time.time() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    return condition()


class Home:
    """A fresh user: own home, config and runtime folders."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="tc-e2e-")
        self.env = dict(os.environ)
        self.env["HOME"] = self.root
        self.env.pop("XDG_CONFIG_HOME", None)
        runtime = os.path.join(self.root, "run")
        os.mkdir(runtime, 0o700)
        self.env["XDG_RUNTIME_DIR"] = runtime
        self.settings = os.path.join(self.root, ".config", "Quillon", "TabCarousel.conf")

    def write_settings(self, text):
        os.makedirs(os.path.dirname(self.settings), exist_ok=True)
        with open(self.settings, "w") as f:
            f.write(text)

    def read_settings(self):
        with open(self.settings) as f:
            return f.read()

    def start(self, binary=BINARY):
        return subprocess.Popen([binary], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)


class Program(unittest.TestCase):
    def setUp(self):
        self.home = Home()
        self.processes = []

    def tearDown(self):
        for p in self.processes:
            if p.poll() is None:
                p.kill()
                p.wait()
        self.home.cleanup()

    def start(self, binary=BINARY):
        p = self.home.start(binary)
        self.processes.append(p)
        self.assertTrue(wait_for(lambda: windows_of(p.pid)), "the main window did not appear")
        return p

    def close(self, p):
        p.send_signal(signal.SIGTERM)
        self.assertEqual(p.wait(timeout=20), 0)

    def test_first_start_writes_every_setting_and_the_geometry(self):
        p = self.start()
        self.assertFalse(os.path.exists(self.home.settings))
        self.close(p)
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
        window = windows_of(p.pid)[0]
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                                  capture_output=True, text=True).stdout
        values = dict(line.split("=") for line in geometry.split())
        self.assertEqual((values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]), ("60", "40", "900", "500"))
        self.close(p)

    def test_a_second_start_activates_the_first_and_ends(self):
        first = self.start()
        started = time.time()
        second = self.home.start()
        self.assertEqual(second.wait(timeout=10), 0)
        self.assertLess(time.time() - started, 5)
        self.assertEqual(len(windows_of(first.pid)), 1)
        self.assertFalse(os.path.exists(self.home.settings), "the second start touched the settings")
        self.assertIsNone(first.poll())
        self.close(first)

    def test_a_copy_at_another_path_is_another_program(self):
        first = self.start()
        copy = os.path.join(self.home.root, "copy", "tabcarousel")
        os.makedirs(os.path.dirname(copy))
        shutil.copy2(BINARY, copy)
        second = self.start(copy)
        self.assertIsNone(first.poll())
        self.close(second)
        self.close(first)

    def test_a_crashed_instance_does_not_block_the_next_start(self):
        crashed = self.start()
        crashed.kill()
        crashed.wait()
        again = self.start()
        self.close(again)

    def test_tab_captions_are_in_the_accessibility_tree(self):
        pages = os.path.join(self.home.root, "pages")
        os.mkdir(pages)
        urls = []
        for name in ["Red", "Green", "Blue"]:
            path = os.path.join(pages, name + ".html")
            with open(path, "w") as f:
                f.write("<title>%s page</title><body style='background:%s'>" % (name, name.lower()))
            urls.append("file://" + path)
        self.home.write_settings("[Sites]\nTitles=Red,Green,Blue\nUrls=%s\n" % ",".join(urls))
        p = self.start()

        def tabs():
            return [name for name, _ in self.accessibles(p, pyatspi.ROLE_PAGE_TAB)]

        self.assertEqual(wait_for(lambda: tabs() == ["Red", "Green", "Blue"] and tabs(), 20),
                         ["Red", "Green", "Blue"])
        self.close(p)


    def make_pages(self, pages):
        folder = os.path.join(self.home.root, "pages")
        os.makedirs(folder, exist_ok=True)
        urls = []
        for name, html in pages:
            path = os.path.join(folder, name + ".html")
            with open(path, "w") as f:
                f.write(html)
            urls.append("file://" + path)
        return urls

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
        self.close(p)

    def test_keys_typed_into_a_page_stay_in_the_page(self):
        urls = self.make_pages([
            ("form", "<form action='result.html' method='get' style='margin:0'>"
                     "<input name=a style='width:300px;height:30px'><input name=b><input type=submit></form>"),
            ("result", "<title>result</title>")])
        self.home.write_settings("[Sites]\nTitles=New\nUrls=%s\n[Forms]\nfrmMainTop=0\nfrmMainLeft=0\n" % urls[0])
        p = self.start()
        window = windows_of(p.pid)[0]
        time.sleep(2)
        # Into the first field, Tab to the second, a typo mended with
        # Backspace, Enter to submit: all of it must reach the page.
        subprocess.run(["xdotool", "mousemove", "--window", window, "60", "85", "click", "1"])
        time.sleep(0.3)
        subprocess.run(["xdotool", "type", "--delay", "50", "one"])
        subprocess.run(["xdotool", "key", "--delay", "50", "Tab"])
        subprocess.run(["xdotool", "type", "--delay", "50", "twoo"])
        subprocess.run(["xdotool", "key", "--delay", "50", "BackSpace", "Return"])
        time.sleep(2)
        self.close(p)
        # The site, still called "New", took the result page's title and address.
        text = self.home.read_settings()
        self.assertIn("Titles=result", text)
        self.assertIn("result.html?a=one&b=two", text)

    def accessibles(self, p, role):
        """Every widget of the program with this role, as (name, node)."""
        found = []

        def walk(node):
            for i in range(node.childCount):
                try:
                    child = node.getChildAtIndex(i)
                    if child is None:
                        continue
                    if child.getRole() == role:
                        found.append((child.name, child))
                    walk(child)
                except Exception:  # the pages' own trees live in other processes
                    continue

        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == p.pid:
                walk(app)
        return found

    def test_about_box_from_the_menu_shows_the_address_panel_and_ends_with_the_program(self):
        self.home.write_settings("[Forms]\nfrmMainTop=0\nfrmMainLeft=0\n")
        p = self.start()
        buttons = wait_for(lambda: [n for name, n in self.accessibles(p, pyatspi.ROLE_PUSH_BUTTON) if name == "Menu"])
        self.assertTrue(buttons)
        box = buttons[0].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        subprocess.run(["xdotool", "mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2),
                        "click", "1"])
        time.sleep(0.5)
        subprocess.run(["xdotool", "key", "--delay", "200", "i", "a"])

        def about():
            found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(p.pid),
                                    "--name", "^About$"], capture_output=True, text=True).stdout.split()
            return found[0] if found else None

        window = wait_for(about, 10)
        self.assertTrue(window, "the About box did not appear")
        # Typing "url" over the box swaps in the program's addresses.
        subprocess.run(["xdotool", "mousemove", "--window", window, "20", "20"])
        time.sleep(0.5)
        subprocess.run(["xdotool", "type", "--delay", "100", "url"])

        def addresses():
            for name, node in self.accessibles(p, pyatspi.ROLE_TEXT):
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
        # Asked to end while the box is open, the program still ends cleanly.
        self.close(p)
        self.assertIn("frmMainTop=0", self.home.read_settings())


if __name__ == "__main__":
    unittest.main(verbosity=2)
