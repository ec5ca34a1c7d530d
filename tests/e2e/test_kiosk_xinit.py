#!/usr/bin/python3
"""The program as an X11 kiosk session from the xinit recipe the program
ships (data/kiosk/xinitrc), on an X server of the test's own (Xvfb in the
place of the machine's display): openbox manages the window, which fills the
screen; screen saver and power saving are off; a program that crashes is
started again; a program that ends in order ends the session."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import BINARY, SHOTS, Home, Pages, alive, finish, coloured, running, wait_for, with_home  # noqa: E402
from test_wayland import Picture  # noqa: E402

XINITRC = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../data/kiosk/xinitrc")
SCREENSHOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "screenshot.py")
SCREEN = (1280, 720)


def free_display():
    for number in range(90, 200):
        if not os.path.exists("/tmp/.X11-unix/X%d" % number) and not os.path.exists("/tmp/.X%d-lock" % number):
            return ":%d" % number
    raise RuntimeError("no free X display number")


def programs_of(home):
    """The program's processes whose home is `home`."""
    return [pid for pid in running(BINARY, with_home(home)) if alive(pid)]


class XinitKiosk(unittest.TestCase):

    def setUp(self):
        for tool in ("xinit", "xset", "openbox", "Xvfb", "xdotool"):
            if not shutil.which(tool):
                self.fail("%s is needed (scripts/setup-deps.sh installs it)" % tool)
        self.home = Home()
        self.pages = Pages({"green": coloured("green", "green")})
        self.home.write_settings("[Sites]\nTitles=Green\nUrls=%s\n" % self.pages.url("green"))
        # The recipe starts `tabcarousel` from the PATH, as an installed program.
        self.bin = tempfile.mkdtemp(prefix="tc-bin-")
        os.symlink(os.path.realpath(BINARY), os.path.join(self.bin, "tabcarousel"))
        self.display = free_display()
        self.env = dict(self.home.env, PATH=self.bin + ":" + os.environ.get("PATH", "/usr/bin:/bin"))
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "AT_SPI_BUS_ADDRESS", "XAUTHORITY"):
            self.env.pop(name, None)
        self.log = open(os.path.join(self.home.root, "xinit.log"), "w")
        self.xinit = subprocess.Popen(
            ["xinit", XINITRC, "--", shutil.which("Xvfb"), self.display, "-screen", "0",
             "%dx%dx24" % SCREEN, "-nolisten", "tcp"],
            env=self.env, stdout=self.log, stderr=subprocess.STDOUT)

    def tearDown(self):
        for pid in programs_of(self.home.root):
            os.kill(pid, signal.SIGKILL)
        finish(self.xinit, 15)
        self.log.close()
        self.pages.stop()
        self.home.cleanup()
        shutil.rmtree(self.bin, ignore_errors=True)

    def on_display(self, *args):
        return subprocess.run(list(args), env=dict(self.env, DISPLAY=self.display), capture_output=True,
                              text=True, timeout=20)

    def window(self):
        found = self.on_display("xdotool", "search", "--onlyvisible", "--name", "Tab Carousel").stdout.split()
        return found[0] if found else None

    def xinit_log(self):
        with open(self.log.name, errors="replace") as f:
            return f.read()[-3000:]

    def test_the_recipe_fills_the_screen_keeps_it_on_restarts_a_crash_and_ends_with_the_program(self):
        first = wait_for(lambda: programs_of(self.home.root), 30)
        self.assertTrue(first, "the session did not start the program:\n" + self.xinit_log())
        self.assertTrue(wait_for(self.window, 30), "no window:\n" + self.xinit_log())
        # openbox manages the session's windows.
        wm = self.on_display("xprop", "-root", "_NET_SUPPORTING_WM_CHECK").stdout
        self.assertIn("window id", wm)

        # The page alone fills the whole screen.
        shot = os.path.join(self.home.root, "xinit.png")

        def filled():
            self.on_display("/usr/bin/python3", SCREENSHOT, shot)
            if not os.path.exists(shot):
                return False
            picture = Picture(shot)
            return picture.counts.get("green", 0) > 0 and picture.box("green") == (0, 0) + SCREEN
        self.assertTrue(wait_for(filled, 30), "the page does not fill the screen")
        if SHOTS:
            os.makedirs(SHOTS, exist_ok=True)
            shutil.copy(shot, os.path.join(SHOTS, "xinit-kiosk.png"))

        # No screen saver, no power saving.
        settings = self.on_display("xset", "q").stdout
        self.assertRegex(settings, r"timeout:\s+0\s")
        self.assertRegex(settings, r"prefer blanking:\s+no\s")
        # Xvfb has no power saving to switch off; a real X server has.
        if "Server does not have the DPMS Extension" not in settings:
            self.assertIn("DPMS is Disabled", settings)

        # A crash: the program is back within the recipe's 5 s pause.
        os.kill(first[0], signal.SIGKILL)
        again = wait_for(lambda: [p for p in programs_of(self.home.root) if p != first[0]], 30)
        self.assertTrue(again, "the program was not started again:\n" + self.xinit_log())
        self.assertTrue(wait_for(self.window, 30), "no window after the restart")

        # Ended in order (exit code 0): the session ends with it.
        os.kill(again[0], signal.SIGTERM)
        self.assertTrue(wait_for(lambda: self.xinit.poll() is not None, 30),
                        "the session goes on after the program ended:\n" + self.xinit_log())


if __name__ == "__main__":
    unittest.main(verbosity=2)
