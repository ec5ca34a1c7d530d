#!/usr/bin/python3
"""The program under Wayland compositors, headless with software rendering:
weston's desktop shell, and the kiosk compositor cage that wall displays run.
Three local sites from a loopback server, cycled every second; the test looks
at the compositor's output as a person would (screenshots), at the pages the
server was asked for, and at the settings file after the program has ended."""
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import BINARY, SHOTS, Home, Pages, alive, finish, coloured, descendants, running, wait_for  # noqa: E402

import gi  # noqa: E402

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

COLOURS = {"red": (255, 0, 0), "green": (0, 128, 0), "blue": (0, 0, 255)}
OUTPUT = (1280, 720)
# The size stored for the main window, and a position that a Wayland
# compositor gives the program no say over.
STORED = {"frmMainTop": "40", "frmMainLeft": "60", "frmMainWidth": "900", "frmMainHeight": "600"}


def program_below(pid):
    found = running(BINARY, descendants(pid))
    return found[0] if found else None


def colours_in_turn(test, take, seconds, most):
    """The pages' colours as they change on the output, each with its picture,
    over `seconds` or until `most` are seen; `take` gives a screenshot."""
    seen, pictures = [], []
    end = time.time() + seconds
    while time.time() < end and len(seen) < most:
        picture = take()
        test.assertIsNotNone(picture, "no screenshot of the output")
        colour = picture.shown()
        if colour and (not seen or seen[-1] != colour):
            seen.append(colour)
            pictures.append(picture)
        time.sleep(0.2)
    return seen, pictures


class Picture:
    """A screenshot, read on a grid of every 4th pixel: which of the pages'
    colours fills most of it, and the rectangle that colour covers."""

    STEP = 4

    def __init__(self, path):
        self.pixbuf = GdkPixbuf.Pixbuf.new_from_file(path)
        self.width, self.height = self.pixbuf.get_width(), self.pixbuf.get_height()
        data = self.pixbuf.get_pixels()
        stride, channels = self.pixbuf.get_rowstride(), self.pixbuf.get_n_channels()
        self.boxes = {}
        self.counts = {}
        wanted = {value: name for name, value in COLOURS.items()}
        for y in range(0, self.height, self.STEP):
            row = y * stride
            for x in range(0, self.width, self.STEP):
                i = row + x * channels
                name = wanted.get((data[i], data[i + 1], data[i + 2]))
                if name is None:
                    continue
                self.counts[name] = self.counts.get(name, 0) + 1
                x0, y0, x1, y1 = self.boxes.get(name, (x, y, x, y))
                self.boxes[name] = (min(x0, x), min(y0, y), max(x1, x), max(y1, y))

    def shown(self):
        """The page colour that covers at least a tenth of the output."""
        if not self.counts:
            return None
        name = max(self.counts, key=self.counts.get)
        samples = (self.width // self.STEP) * (self.height // self.STEP)
        return name if self.counts[name] * 10 >= samples else None

    def box(self, name):
        """Left, top, width, height of the colour, to within the grid."""
        x0, y0, x1, y1 = self.boxes[name]
        return x0, y0, x1 - x0 + self.STEP, y1 - y0 + self.STEP


class Compositor:
    """A headless compositor on the test's home, with the program as its
    client; subclasses say how to start it and how to take a screenshot."""

    name = ""

    def __init__(self, home, backend):
        self.home = home
        self.backend = backend
        self.process = None
        self.program = None
        self.shots = tempfile.mkdtemp(prefix="tc-shots-")
        self.taken = 0

    def program_env(self):
        env = dict(self.home.env, GDK_BACKEND=self.backend)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "AT_SPI_BUS_ADDRESS"):
            env.pop(name, None)
        return env

    def runtime(self):
        return self.home.env["XDG_RUNTIME_DIR"]

    def screenshot(self):
        """The output as a Picture, or None when none could be taken."""
        self.taken += 1
        path = os.path.join(self.shots, "%s-%04d.png" % (self.name, self.taken))
        if not self.grab(path) or not os.path.exists(path):
            return None
        picture = Picture(path)
        if SHOTS:
            os.makedirs(SHOTS, exist_ok=True)
            shutil.copy(path, os.path.join(SHOTS, "wayland-" + os.path.basename(path)))
        os.unlink(path)
        return picture

    def stop(self):
        if self.program and alive(self.program):
            os.kill(self.program, signal.SIGKILL)
        if self.process:
            finish(self.process)
        shutil.rmtree(self.shots, ignore_errors=True)


class Weston(Compositor):
    """weston with its desktop shell; the program is started beside it. The
    screenshooter is part of weston's debugging protocol."""

    name = "weston"
    SOCKET = "tc-weston"
    by_path = False  # WAYLAND_DISPLAY as the socket's full path, as some kiosk launchers set it

    def start(self):
        env = dict(self.home.env)
        env.pop("WAYLAND_DISPLAY", None)
        self.process = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--use-pixman", "--width=%d" % OUTPUT[0],
             "--height=%d" % OUTPUT[1], "--socket=" + self.SOCKET, "--idle-time=0", "--debug"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        socket = os.path.join(self.runtime(), self.SOCKET)
        if not wait_for(lambda: os.path.exists(socket) or self.process.poll() is not None, 20):
            raise RuntimeError("weston made no socket")
        if self.process.poll() is not None:
            raise RuntimeError("weston ended at start")
        env = self.program_env()
        env["WAYLAND_DISPLAY"] = os.path.join(self.runtime(), self.SOCKET) if self.by_path else self.SOCKET
        if self.backend == "x11":
            raise ValueError("weston runs here without Xwayland")
        self.child = subprocess.Popen([BINARY], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.program = self.child.pid

    def grab(self, path):
        env = dict(self.home.env, WAYLAND_DISPLAY=self.SOCKET)
        before = set(os.listdir(self.shots))
        subprocess.run(["weston-screenshooter"], cwd=self.shots, env=env, capture_output=True, timeout=20)
        made = [f for f in os.listdir(self.shots) if f not in before and f.endswith(".png")]
        if not made:
            return False
        os.rename(os.path.join(self.shots, made[0]), path)
        return True


class Cage(Compositor):
    """cage, which shows one program on the whole output. It will not run as
    root; a test run as root starts it as the unprivileged user `nobody`,
    whose home the test's home then becomes. The program runs on a session
    bus of that user's, as in a kiosk session."""

    name = "cage"

    def __init__(self, home, backend):
        super().__init__(home, backend)
        self.prefix = []
        if os.getuid() == 0:
            user = pwd.getpwnam("nobody")
            self.prefix = ["setpriv", "--reuid=%d" % user.pw_uid, "--regid=%d" % user.pw_gid, "--clear-groups", "--"]
            for folder, dirs, files in os.walk(home.root):
                for name in dirs + files + [""]:
                    os.lchown(os.path.join(folder, name), user.pw_uid, user.pw_gid)

    def unusable(self):
        """Why cage cannot show the program here, or None."""
        if not shutil.which("cage"):
            return "cage is not installed"
        if self.prefix:
            # The program must be reachable for the unprivileged user.
            reach = subprocess.run(self.prefix + ["test", "-x", os.path.realpath(BINARY)])
            if reach.returncode != 0:
                return "the program cannot be run by the user nobody, whom cage needs when run as root"
        # A plain GTK window, red, that turns green a moment later: cage must
        # give it the whole output and show what it draws after its first
        # frame. cage 0.1.4 on wlroots 0.15 (Debian 12) fails this headless:
        # its output test fails on every frame ("Basic output test failed for
        # HEADLESS-1"), so a client's first frame stays on the output and
        # nothing it draws later shows. That first frame may already have the
        # output's size, so only the later colour tells.
        probe = ("import gi; gi.require_version('Gtk', '3.0'); gi.require_version('Gdk', '3.0')\n"
                 "from gi.repository import Gtk, Gdk, GLib\n"
                 "w = Gtk.Window(); w.set_default_size(300, 200)\n"
                 "w.override_background_color(0, Gdk.RGBA(1, 0, 0, 1)); w.show_all()\n"
                 "GLib.timeout_add(1500, lambda: w.override_background_color(0, Gdk.RGBA(0, 1, 0, 1)))\n"
                 "GLib.timeout_add(30000, Gtk.main_quit); Gtk.main()\n")
        self.process = subprocess.Popen(self.prefix + ["cage", "--", "/usr/bin/python3", "-c", probe],
                                        env=self.cage_env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            socket = wait_for(self.find_socket, 10)
            if not socket:
                return "cage does not start here"
            self.socket = socket
            corner = wait_for(lambda: self.pixel(OUTPUT[0] - 10, OUTPUT[1] - 10) == (0, 255, 0), 15)
        finally:
            self.process.terminate()
            self.process.wait(timeout=10)
            self.process = None
        if not corner:
            return ("cage here does not present what a plain GTK window draws after its first frame, "
                    "nor give it the output (the compositor's fault, not the program's)")
        return None

    def cage_env(self):
        env = self.program_env()
        env.update(WLR_BACKENDS="headless", WLR_RENDERER="pixman", WLR_LIBINPUT_NO_DEVICES="1",
                   WLR_HEADLESS_OUTPUTS="1")
        return env

    def find_socket(self):
        found = [f for f in os.listdir(self.runtime()) if f.startswith("wayland-") and not f.endswith(".lock")]
        return found[0] if found else None

    def pixel(self, x, y):
        env = dict(self.home.env, WAYLAND_DISPLAY=self.socket)
        shot = subprocess.run(["grim", "-g", "%d,%d 1x1" % (x, y), "-t", "ppm", "-"], env=env,
                              capture_output=True, timeout=20)
        return tuple(shot.stdout[-3:]) if shot.returncode == 0 else None

    def start(self):
        reason = self.unusable()
        if reason:
            raise unittest.SkipTest(reason)
        wait_for(lambda: not self.find_socket(), 10)
        self.process = subprocess.Popen(self.prefix + ["cage", "--", "dbus-run-session", "--", BINARY],
                                        env=self.cage_env(),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.program = wait_for(lambda: program_below(self.process.pid) or self.process.poll() is not None, 20)
        if self.process.poll() is not None or not self.program:
            raise RuntimeError("cage or the program ended at start: %s" % self.process.stderr.read()[-2000:])
        self.socket = wait_for(self.find_socket, 20)

    def grab(self, path):
        env = dict(self.home.env, WAYLAND_DISPLAY=self.socket)
        return subprocess.run(["grim", path], env=env, capture_output=True, timeout=20).returncode == 0


class WaylandTest(unittest.TestCase):

    def setUp(self):
        self.home = Home()
        self.pages = Pages({name: coloured(name, name) for name in COLOURS})
        self.compositor = None

    def tearDown(self):
        if self.compositor:
            self.compositor.stop()
        self.pages.stop()
        self.home.cleanup()

    def settings(self):
        urls = ",".join(self.pages.url(name) for name in COLOURS)
        forms = "".join("%s=%s\n" % item for item in STORED.items())
        return ("[Sites]\nTitles=Red,Green,Blue\nUrls=%s\n[Settings]\nTimerCycleEnabled=1\nTimerCycleInterval=1\n"
                "[Forms]\n%s" % (urls, forms))

    def run_program(self, compositor_class, backend):
        """Starts the program under the compositor; returns the pictures of
        the output, one for each colour change seen within 30 s."""
        self.home.write_settings(self.settings())
        self.compositor = compositor_class(self.home, backend)
        self.compositor.start()

        # Every site was asked for by its web process.
        requested = wait_for(lambda: all(any(r.startswith("/" + n) for r in self.pages.requests) for n in COLOURS),
                             30)
        self.assertTrue(requested, "pages asked for: %s" % self.pages.requests)

        # Colours as they change; the first may be missed while pages load.
        seen, pictures = colours_in_turn(self, self.compositor.screenshot, 30, 7)
        steps = [seen[i:i + 4] for i in range(len(seen))]
        self.assertIn(["red", "green", "blue", "red"], steps, "pages seen in turn: %s" % seen)
        return seen, pictures

    def end_program(self):
        """SIGTERM to the program: it ends in order, and its compositor
        session with it."""
        pid = self.compositor.program
        os.kill(pid, signal.SIGTERM)
        if isinstance(self.compositor, Weston):
            self.assertEqual(self.compositor.child.wait(timeout=10), 0)
        else:
            self.assertTrue(wait_for(lambda: not alive(pid), 10), "still running 10 s after SIGTERM")
            self.assertEqual(self.compositor.process.wait(timeout=10), 0, "exit code through cage")
        return self.home.values()

    def test_weston_shows_cycles_and_keeps_the_stored_size(self):
        seen, pictures = self.run_program(Weston, "wayland")
        # The page area lies inside the stored size: the window was given it.
        for colour, picture in zip(seen, pictures):
            left, top, width, height = picture.box(colour)
            self.assertLessEqual(width, int(STORED["frmMainWidth"]), (colour, picture.box(colour)))
            self.assertGreater(width, int(STORED["frmMainWidth"]) - 60, (colour, picture.box(colour)))
            self.assertLessEqual(height, int(STORED["frmMainHeight"]), (colour, picture.box(colour)))
            self.assertGreater(height, int(STORED["frmMainHeight"]) - 200, (colour, picture.box(colour)))
        values = self.end_program()
        # Written at the end (the file held no ViewMode): the size as it was,
        # and no position made up where the program could not place its window.
        self.assertEqual(values.get("ViewMode"), "2")
        self.assertEqual({k: values.get(k) for k in STORED}, STORED)
        self.assertEqual(values.get("TimerCycleEnabled"), "1")

    def test_weston_socket_given_as_a_full_path(self):
        class WestonByPath(Weston):
            by_path = True
        seen, pictures = self.run_program(WestonByPath, "wayland")
        self.end_program()

    def test_cage_window_fills_the_output_and_cycles(self):
        seen, pictures = self.run_program(Cage, "wayland")
        for colour, picture in zip(seen, pictures):
            left, top, width, height = picture.box(colour)
            # Tabs on top, progress bar at the bottom: the page spans the
            # output's width and reaches near its bottom.
            self.assertEqual((picture.width, picture.height), OUTPUT)
            self.assertEqual((left, width), (0, OUTPUT[0]), (colour, picture.box(colour)))
            self.assertGreater(top, 30, "toolbar and tabs above the page")
            self.assertGreater(top + height, OUTPUT[1] - 60, (colour, picture.box(colour)))
        values = self.end_program()
        # Filling the output is no size of the user's choosing: the stored one
        # stays in the file written at the end (it held no ViewMode).
        self.assertEqual(values.get("ViewMode"), "2")
        self.assertEqual({k: values.get(k) for k in STORED}, STORED)


if __name__ == "__main__":
    # A run whose every test was skipped (cage that cannot show a program
    # here) exits 77, which ctest reports as skipped, not passed.
    result = unittest.main(verbosity=2, exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    sys.exit(77 if result.testsRun and len(result.skipped) == result.testsRun else 0)
