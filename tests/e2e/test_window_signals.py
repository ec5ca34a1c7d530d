#!/usr/bin/python3
"""End-to-end: the main window's place under a window manager, and ending
the program by a signal from every modal state a person can leave it in."""
import os
import shutil
import signal
import unittest

import pyatspi

from desktop import BINARY, ProgramTest, log_of, click, coloured, frame_of, keys, run, shot, wait_for, windows_of

# How soon a signal must end the program, where that is what a test is about.
AT_ONCE = 2

SITES = "[Sites]\nTitles=One,Two\nUrls=about:blank,about:blank\n"
PLACED = SITES + "[Forms]\nfrmMainLeft=200\nfrmMainTop=100\nfrmMainWidth=900\nfrmMainHeight=600\n"


class WindowPlace(ProgramTest):
    def test_the_window_opens_where_it_was_and_keeps_its_place_run_after_run(self):
        self.home.write_settings(PLACED)
        for attempt in range(3):
            p = self.start()
            wait_for(lambda: frame_of(self.window) == (200, 100, 900, 600), 10)
            self.assertEqual(frame_of(self.window), (200, 100, 900, 600), "run %d" % (attempt + 1))
            self.end(p)
            values = self.home.values()
            self.assertEqual((values["frmMainLeft"], values["frmMainTop"], values["frmMainWidth"],
                              values["frmMainHeight"]), ("200", "100", "900", "600"), "run %d" % (attempt + 1))

    def test_a_moved_window_is_stored_where_the_person_left_it(self):
        p = self.start(PLACED)
        run("xdotool", "windowmove", self.window, "300", "150")
        wait_for(lambda: frame_of(self.window)[:2] != (200, 100), 5)
        left, top = frame_of(self.window)[:2]
        self.end(p)
        values = self.home.values()
        self.assertEqual((int(values["frmMainLeft"]), int(values["frmMainTop"])), (left, top))
        self.assertNotEqual((left, top), (200, 100))


class ManySites(ProgramTest):
    """A pasted list of hundreds of sites: the window first, and a signal
    ends the program cleanly from the first moment on."""

    def many(self, count):
        titles = ",".join("S%d" % i for i in range(count))
        return "[Sites]\nTitles=%s\nUrls=%s\n" % (titles, ",".join(["about:blank"] * count))

    def test_the_window_comes_first_and_a_signal_ends_the_program_at_once(self):
        p = self.start(self.many(300))
        self.end(p, signal.SIGTERM, seconds=AT_ONCE)
        values = self.home.values()
        self.assertEqual(values.get("ViewMode"), "2")  # written at the end: the file held none
        self.assertIn("S299", values["Titles"])

    def test_a_signal_while_starting_saves_what_was_read(self):
        p = self.launch(self.many(300))
        # The program holds the end signals back from its first moment on:
        # from then it is its own code that a signal finds.
        # The signal goes while the sites are read, before the window: the
        # program has said it started, and no window is there yet.
        self.assertTrue(wait_for(lambda: "Started " in log_of(p) or p.poll() is not None, 30, step=0.005),
                        "the program did not start")
        self.end(p, signal.SIGTERM)  # it first finishes making the sites it read
        values = self.home.values()
        self.assertIn("S299", values["Titles"])
        self.assertEqual(values.get("ViewMode"), "2")


def ends_held(pid):
    """Whether the program's main thread holds SIGTERM back. Before the
    program is even loaded, the forked child that is about to become it
    holds every signal for a moment (Python's way of starting a process), and
    a signal then ends it before any code of ours runs: so the process must
    already be the program."""
    try:
        if os.path.realpath("/proc/%d/exe" % pid) != os.path.realpath(BINARY):
            return False
        with open("/proc/%d/status" % pid) as f:
            blocked = [line.split()[1] for line in f if line.startswith("SigBlk:")][0]
    except (OSError, IndexError):
        return False
    return bool(int(blocked, 16) & (1 << (signal.SIGTERM - 1)))


class Kiosk(ProgramTest):
    def test_without_a_session_bus_or_an_accessibility_folder_the_sites_show(self):
        # A kiosk started from a service: no session bus, a runtime folder
        # where no accessibility bus ever ran.
        env = {k: v for k, v in self.home.env.items() if not k.startswith(("DBUS_", "AT_SPI"))}
        self.home.env = env
        server = self.serve({"red": coloured("red", "red")})
        self.home.write_settings("[Sites]\nTitles=Red\nUrls=%s\n[Forms]\nfrmMainLeft=0\nfrmMainTop=0\n"
                                 % server.url("red"))
        p = self.start()
        import screenshot
        self.assertTrue(wait_for(lambda: p.poll() is None and tuple(screenshot.pixel(400, 300)) == (255, 0, 0), 15),
                        "the page was not drawn (exit code %s)" % p.poll())
        self.end(p)


class EndingFromModalStates(ProgramTest):
    """A service manager, a logout or Ctrl+C must end the program within
    2 s whatever a person left open, with the settings written."""

    def started(self):
        # ViewMode is missing from the file: finding it afterwards shows the
        # settings were written at the end.
        p = self.start(PLACED)
        self.find(p, pyatspi.ROLE_PUSH_BUTTON, "Menu")
        return p

    def assert_saved(self):
        values = self.home.values()
        self.assertEqual(values.get("ViewMode"), "2")
        self.assertEqual(values.get("frmMainLeft"), "200")

    def dialogs(self, p, name):
        return lambda: windows_of(p.pid, name)

    # What a person leaves open, and the signal that comes then.
    def message_box(self, p):
        self.press(p, pyatspi.ROLE_PUSH_BUTTON, "Back")  # no history: "Can't go back in browser history."
        self.assertTrue(wait_for(lambda: len(windows_of(p.pid)) >= 2, 10), "no message box")

    def setup_dialog(self, p):
        self.menu(p, "Setup", "Sites")
        self.assertTrue(wait_for(self.dialogs(p, "^Setup$"), 10), "no setup dialog")

    def tab_menu(self, p):
        x, y, w, h = self.extents(self.find(p, pyatspi.ROLE_PAGE_TAB, "Two"))
        click(x + w // 2, y + h // 2, button=3)
        self.find(p, pyatspi.ROLE_MENU_ITEM, "Add new site")

    def main_menu(self, p):
        self.press(p, pyatspi.ROLE_PUSH_BUTTON, "Menu")
        self.find(p, pyatspi.ROLE_MENU, "Setup")

    def about_box(self, p):
        self.menu(p, "Info", "About")
        self.assertTrue(wait_for(self.dialogs(p, "^About$"), 10), "no About box")

    def test_a_signal_ends_the_program_from_every_modal_state_and_the_settings_are_written(self):
        for state, sig in ((self.message_box, signal.SIGTERM), (self.setup_dialog, signal.SIGINT),
                           (self.tab_menu, signal.SIGHUP), (self.main_menu, signal.SIGTERM),
                           (self.about_box, signal.SIGINT)):
            with self.subTest(state.__name__):
                self.home = self.new_home()
                p = self.started()
                state(p)
                shot("ending-" + state.__name__.replace("_", "-"))
                self.end(p, sig, seconds=AT_ONCE)
                self.assert_saved()
                # Nothing the open menu or dialog offered was done.
                self.assertEqual(self.home.values().get("Titles"), "One,Two")

    def test_error_box_at_start(self):
        # A settings file that cannot be read, and a person who started the
        # program from a desktop's launcher: the box comes in the window.
        os.makedirs(self.home.settings)
        p = self.start(env={"DESKTOP_STARTUP_ID": "tc-e2e"})
        self.assertTrue(wait_for(lambda: self.accessibles(p, pyatspi.ROLE_PUSH_BUTTON, "OK", showing=True), 10),
                        "no error box")
        self.end(p, signal.SIGHUP, seconds=AT_ONCE)
        # The folder in the file's place is left as it was, and the log says why.
        self.assertTrue(os.path.isdir(self.home.settings))
        self.assertIn("Error reading settings file", self.log_of(p))
        self.assertIn("Settings not written", self.log_of(p))

    def test_error_box_at_exit(self):
        p = self.started()
        # The settings folder turns into a file: no write can succeed, even as root.
        folder = os.path.dirname(self.home.settings)
        shutil.rmtree(folder)
        with open(folder, "w") as f:
            f.write("not a folder")
        keys("alt+F4")
        self.assertTrue(wait_for(self.dialogs(p, "^Application Error$"), 10), "no error box at exit")
        self.end(p, signal.SIGTERM, code=1, seconds=AT_ONCE)
        with open(folder) as f:
            self.assertEqual(f.read(), "not a folder")


if __name__ == "__main__":
    unittest.main(verbosity=2)
