#!/usr/bin/python3
"""The program as the kiosk session of sway, started by the sway config the
program ships (data/kiosk/sway-kiosk.config) with only the program's path
put in: headless wlroots with the software renderer, as an ordinary user
(sway refuses root; a test run as root runs sway as the user `nobody`), on a
session bus of the session's own. Three local sites from a loopback server,
cycled every 3 seconds; grim's screenshots of the output must show each page
filling the whole output, in turn."""
import os
import pwd
import shutil
import signal
import json
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import BINARY, SHOTS, Home, Pages, alive, finish, coloured, running, wait_for, with_home  # noqa: E402
from processes import end_with_home  # noqa: E402
from test_wayland import COLOURS, Picture, colours_in_turn  # noqa: E402

CONFIG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../data/kiosk/sway-kiosk.config")
START_LINE = "exec tabcarousel --fullscreen"


def program_of(home):
    """The program's process in the session of `home`."""
    found = running(BINARY, with_home(home))
    return found[0] if found else None


class SwayKiosk(unittest.TestCase):

    def setUp(self):
        if not shutil.which("sway") or not shutil.which("grim"):
            self.fail("sway and grim are needed (scripts/setup-deps.sh installs them)")
        self.home = Home()
        self.pages = Pages({name: coloured(name, name) for name in COLOURS})
        self.sway = None
        self.program = None
        self.shots = tempfile.mkdtemp(prefix="tc-sway-")
        self.log = os.path.join(self.home.root, "sway.log")

    def tearDown(self):
        end_with_home(self.home.root)
        if self.sway:
            finish(self.sway, terminate=False)
        self.pages.stop()
        self.home.cleanup()
        shutil.rmtree(self.shots, ignore_errors=True)

    def start_session(self, settings="", debug=False):
        urls = ",".join(self.pages.url(name) for name in COLOURS)
        self.home.write_settings("[Sites]\nTitles=Red,Green,Blue\nUrls=%s\n"
                                 "[Settings]\nTimerCycleEnabled=1\nTimerCycleInterval=3\n%s" % (urls, settings))
        # The shipped config, with the program taken from the build.
        with open(CONFIG) as f:
            config = f.read()
        self.assertIn(START_LINE + "\n", config)
        # Its exit code kept in a file: sway reaps what it starts.
        self.exit_code = os.path.join(self.home.root, "exit-code")
        config = config.replace(START_LINE, "exec sh -c '%s --fullscreen; echo $? > %s'"
                                % (os.path.realpath(BINARY), self.exit_code))
        path = os.path.join(self.home.root, "sway-kiosk.config")
        with open(path, "w") as f:
            f.write(config)

        prefix = []
        if os.getuid() == 0:
            user = pwd.getpwnam("nobody")
            prefix = ["setpriv", "--reuid=%d" % user.pw_uid, "--regid=%d" % user.pw_gid, "--clear-groups", "--"]
            for folder, dirs, files in os.walk(self.home.root):
                for name in dirs + files + [""]:
                    os.lchown(os.path.join(folder, name), user.pw_uid, user.pw_gid)
            reach = subprocess.run(prefix + ["test", "-x", os.path.realpath(BINARY)])
            self.assertEqual(reach.returncode, 0, "the user nobody cannot run the program at %s" % BINARY)
        env = dict(self.home.env, WLR_BACKENDS="headless", WLR_RENDERER="pixman", WLR_LIBINPUT_NO_DEVICES="1")
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS", "GDK_BACKEND"):
            env.pop(name, None)
        with open(self.log, "w") as log:
            self.sway = subprocess.Popen(prefix + ["dbus-run-session", "--", "sway"] + (["-d"] if debug else []) + ["--config", path],
                                         env=env, stdout=log, stderr=subprocess.STDOUT)
        self.program = wait_for(lambda: program_of(self.home.root) or self.sway.poll() is not None, 30)
        self.assertIsNone(self.sway.poll(), "sway ended at start:\n" + self.sway_log())
        self.assertTrue(self.program, "sway did not start the program:\n" + self.sway_log())
        runtime = self.home.env["XDG_RUNTIME_DIR"]
        self.socket = wait_for(lambda: next((f for f in os.listdir(runtime)
                                             if f.startswith("wayland-") and not f.endswith(".lock")), None), 20)
        self.assertTrue(self.socket, "sway made no Wayland socket")

    def outputs(self):
        """Each output's power as sway tells it (`power`, or `dpms` on sway 1.7)."""
        runtime = self.home.env["XDG_RUNTIME_DIR"]
        sockets = [f for f in os.listdir(runtime) if f.startswith("sway-ipc.")]
        if not sockets:
            return None
        said = subprocess.run(["swaymsg", "-s", os.path.join(runtime, sockets[0]), "-t", "get_outputs", "-r"],
                              capture_output=True, text=True, timeout=20)
        if said.returncode != 0:
            return None
        return [o.get("power", o.get("dpms")) for o in json.loads(said.stdout)]

    def sway_log(self, whole=False):
        with open(self.log, errors="replace") as f:
            text = f.read()
        return text if whole else text[-3000:]

    def screenshot(self, number):
        path = os.path.join(self.shots, "sway-%04d.png" % number)
        env = dict(self.home.env, WAYLAND_DISPLAY=self.socket)
        if subprocess.run(["grim", path], env=env, capture_output=True, timeout=20).returncode != 0:
            return None
        if SHOTS:
            os.makedirs(SHOTS, exist_ok=True)
            shutil.copy(path, os.path.join(SHOTS, os.path.basename(path)))
        picture = Picture(path)
        os.unlink(path)
        return picture

    def test_the_kiosk_config_shows_the_pages_on_the_whole_output_in_turn(self):
        self.start_session()
        requested = wait_for(lambda: all(any(r.startswith("/" + n) for r in self.pages.requests) for n in COLOURS),
                             40)
        self.assertTrue(requested, "pages asked for: %s" % self.pages.requests)

        taken = [0]

        def take():
            taken[0] += 1
            return self.screenshot(taken[0])

        seen, pictures = colours_in_turn(self, take, 45, 5)
        # Each site after the one before it, all three and round again.
        order = list(COLOURS)
        self.assertGreaterEqual(len(seen), 4, "pages seen in turn: %s" % seen)
        for before, after in zip(seen, seen[1:]):
            self.assertEqual(after, order[(order.index(before) + 1) % len(order)], "pages seen in turn: %s" % seen)
        for colour, picture in zip(seen, pictures):
            # Full screen in a kiosk: the page alone, on every pixel of the output.
            self.assertEqual(picture.box(colour), (0, 0, picture.width, picture.height),
                             "%s on %dx%d" % (colour, picture.width, picture.height))
            self.assertEqual(picture.counts[colour], len(range(0, picture.width, Picture.STEP)) *
                             len(range(0, picture.height, Picture.STEP)), colour)

        os.kill(self.program, signal.SIGTERM)
        self.assertTrue(wait_for(lambda: os.path.exists(self.exit_code) and not alive(self.program), 30),
                        "still running 30 s after SIGTERM")
        with open(self.exit_code) as f:
            self.assertEqual(f.read().strip(), "0", self.sway_log())
        # The settings written at the end: the file held no ViewMode.
        values = self.home.values()
        self.assertEqual(values.get("TimerCycleInterval"), "3")
        self.assertEqual(values.get("ViewMode"), "2")

    def test_the_screen_off_on_purpose_turns_the_outputs_off(self):
        self.start_session("ScreenOffHours=00:00-24:00\n", debug=True)
        self.assertTrue(wait_for(lambda: "The screen is off (scheduled)." in self.sway_log(True), 40), self.sway_log())
        # Sway is asked in its own words: "power" since 1.8, "dpms" before.
        asked = re.compile(r"Handling command 'output \* (power|dpms) off'")
        self.assertTrue(wait_for(lambda: asked.search(self.sway_log(True)), 20), self.sway_log())
        # The output is off. wlroots' headless backend before 0.16 (Debian 12's
        # sway 1.7) cannot turn an output off at all and says so; there the
        # request is all that can be seen.
        cannot = "[backend/headless/output.c:36] Unsupported output state fields"
        self.assertTrue(wait_for(lambda: self.outputs() == [False] or cannot in self.sway_log(True), 20),
                        "outputs: %s\n%s" % (self.outputs(), self.sway_log()))
        self.assertNotIn("Sway did not turn the outputs", self.sway_log(True))


if __name__ == "__main__":
    unittest.main(verbosity=2)
