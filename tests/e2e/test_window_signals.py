#!/usr/bin/python3
"""End-to-end: the main window's place under a window manager, and ending
the program by a signal from every modal state a person can leave it in."""
import os
import shutil
import signal
import subprocess
import time
import unittest

import pyatspi

from desktop import BINARY, ProgramTest, forget_ended_accessibility_bus, click, coloured, frame_of, keys, run, shot, wait_for, windows_of

SITES = "[Sites]\nTitles=One,Two\nUrls=about:blank,about:blank\n"
PLACED = SITES + "[Forms]\nfrmMainLeft=200\nfrmMainTop=100\nfrmMainWidth=900\nfrmMainHeight=600\n"


class WindowPlace(ProgramTest):
    def test_the_window_opens_where_it_was_and_keeps_its_place_run_after_run(self):
        self.home.write_settings(PLACED)
        for attempt in range(3):
            p = self.start()
            time.sleep(0.5)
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
        self.end(p, signal.SIGTERM)
        self.assertIn("S299", self.home.values()["Titles"])

    def test_a_signal_while_starting_saves_what_was_read(self):
        self.home.write_settings(self.many(300))
        forget_ended_accessibility_bus()
        p = subprocess.Popen([BINARY], env=self.home.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(p)
        time.sleep(1)  # past loading the libraries: the program's own first moment
        self.assertFalse(windows_of(p.pid), "the window came before the signal")
        self.end(p, signal.SIGTERM, seconds=20)  # it first finishes making the sites it read
        values = self.home.values()
        self.assertIn("S299", values["Titles"])
        self.assertEqual(values.get("ViewMode"), "2")


class Kiosk(ProgramTest):
    def test_without_a_session_bus_or_an_accessibility_folder_the_sites_show(self):
        # A kiosk started from a service: no session bus, a runtime folder
        # where no accessibility bus ever ran.
        env = {k: v for k, v in self.home.env.items() if not k.startswith(("DBUS_", "AT_SPI"))}
        self.home.env = env
        server = self.serve({"red": coloured("red", "red")})
        self.home.write_settings("[Sites]\nTitles=Red\nUrls=%s\n[Forms]\nfrmMainLeft=0\nfrmMainTop=0\n"
                                 % server.url("red"))
        forget_ended_accessibility_bus()
        p = subprocess.Popen([BINARY], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(p)
        self.assertTrue(wait_for(lambda: windows_of(p.pid) or p.poll() is not None), "no main window")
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

    def test_message_box(self):
        p = self.started()
        self.press(p, pyatspi.ROLE_PUSH_BUTTON, "Back")  # no history: "Can't go back in browser history."
        self.assertTrue(wait_for(lambda: len(windows_of(p.pid)) >= 2, 5), "no message box")
        shot("ending-message-box")
        self.end(p, signal.SIGTERM)
        self.assert_saved()

    def test_setup_dialog(self):
        p = self.started()
        self.menu(p, "Setup", "Sites")
        self.assertTrue(wait_for(self.dialogs(p, "^Setup$"), 5), "no setup dialog")
        self.end(p, signal.SIGINT)
        self.assert_saved()

    def test_tab_menu(self):
        p = self.started()
        x, y, w, h = self.extents(self.find(p, pyatspi.ROLE_PAGE_TAB, "Two"))
        click(x + w // 2, y + h // 2, button=3)
        self.find(p, pyatspi.ROLE_MENU_ITEM, "Add new site")
        self.end(p, signal.SIGHUP)
        self.assert_saved()
        self.assertIn("Titles=One,Two", self.home.read_settings())

    def test_main_menu(self):
        p = self.started()
        self.press(p, pyatspi.ROLE_PUSH_BUTTON, "Menu")
        self.find(p, pyatspi.ROLE_MENU, "Setup")
        self.end(p, signal.SIGTERM)
        self.assert_saved()

    def test_about_box(self):
        p = self.started()
        self.menu(p, "Info", "About")
        self.assertTrue(wait_for(self.dialogs(p, "^About$"), 5), "no About box")
        self.end(p, signal.SIGINT)
        self.assert_saved()

    def test_error_box_at_start(self):
        # A settings file that cannot be read, and a person who started the
        # program from a desktop's launcher: the box comes in the window.
        os.makedirs(self.home.settings)
        p = self.start(env={"DESKTOP_STARTUP_ID": "tc-e2e"})
        self.assertTrue(wait_for(lambda: self.accessibles(p, pyatspi.ROLE_PUSH_BUTTON, "OK", showing=True), 10),
                        "no error box")
        self.end(p, signal.SIGHUP)
        self.assertTrue(os.path.isdir(self.home.settings))

    def test_error_box_at_exit(self):
        p = self.started()
        # The settings folder turns into a file: no write can succeed, even as root.
        folder = os.path.dirname(self.home.settings)
        shutil.rmtree(folder)
        with open(folder, "w") as f:
            f.write("not a folder")
        keys("alt+F4")
        self.assertTrue(wait_for(self.dialogs(p, "^Application Error$"), 10), "no error box at exit")
        self.end(p, signal.SIGTERM, code=1)
        with open(folder) as f:
            self.assertEqual(f.read(), "not a folder")


if __name__ == "__main__":
    unittest.main(verbosity=2)
