#!/usr/bin/python3
"""A wall of two monitors: headless sway with two outputs of 800x600 (set
through swaymsg before the program starts), the program in full screen with
two screens. Screen 1 rotates a red and a green page on HEADLESS-1, screen 2
shows a blue page on HEADLESS-2; grim's shot of each output must show its own
screen's page on every pixel. With one output at start, screen 2 waits and
only screen 1 shows; an output created then brings screen 2 onto it. An
output switched off takes screen 2 away and switched on brings it back; sway
1.7 (Debian 12, wlroots 0.15) cannot switch a headless output off ("Failed to
commit output"), and there that test is skipped. The tests with two outputs
name each screen's output, as a wall's settings should: the desktop's own
order of outputs differs between sway releases. Closing screen 2's window
ends the program. As the sway kiosk test, as the user `nobody` when run as
root."""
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
from desktop import BINARY, SHOTS, Home, Pages, alive, finish, coloured, running, wait_for, with_home  # noqa: E402
from processes import end_with_home, web_processes  # noqa: E402
from test_wayland import Picture  # noqa: E402

OUTPUTS = ("HEADLESS-1", "HEADLESS-2")
SIZE = (800, 600)


class SwayWall(unittest.TestCase):

    def setUp(self):
        if not shutil.which("sway") or not shutil.which("grim"):
            self.fail("sway and grim are needed (scripts/setup-deps.sh installs them)")
        self.home = Home()
        self.pages = Pages({name: coloured(name, name) for name in ("red", "green", "blue")})
        self.sway = None
        self.shots = tempfile.mkdtemp(prefix="tc-wall-")
        self.log = os.path.join(self.home.root, "sway.log")
        self.program_log = os.path.join(self.home.root, "program.log")
        self.taken = 0

    def tearDown(self):
        end_with_home(self.home.root)
        if self.sway:
            finish(self.sway, terminate=False)
        self.pages.stop()
        self.home.cleanup()
        shutil.rmtree(self.shots, ignore_errors=True)

    def as_user(self):
        """The prefix that runs a command as the session's user."""
        if os.getuid() != 0:
            return []
        user = pwd.getpwnam("nobody")
        for folder, dirs, files in os.walk(self.home.root):
            for name in dirs + files + [""]:
                os.lchown(os.path.join(folder, name), user.pw_uid, user.pw_gid)
        return ["setpriv", "--reuid=%d" % user.pw_uid, "--regid=%d" % user.pw_gid, "--clear-groups", "--"]

    def swaymsg(self, *args):
        done = subprocess.run(["swaymsg", "-s", self.ipc] + list(args), capture_output=True, text=True, timeout=20)
        self.assertEqual(done.returncode, 0, "swaymsg %s: %s%s" % (" ".join(args), done.stdout, done.stderr))
        return done.stdout

    def start_session(self, outputs=2, named=True):
        """Sway with `outputs` outputs and the program on it; `named`: each
        screen names its output, else each takes the desktop's default."""
        self.home.write_settings(
            "[Sites]\nTitles=Red,Green\nUrls=%s,%s\n%s[Screen 2]\nTitles=Blue\nUrls=%s\n%s"
            "[Settings]\nTimerCycleEnabled=1\nTimerCycleInterval=3\nFullScreen=1\n"
            % (self.pages.url("red"), self.pages.url("green"), "Monitor=HEADLESS-1\n" if named else "",
               self.pages.url("blue"), "Monitor=HEADLESS-2\n" if named else ""))
        config = os.path.join(self.home.root, "sway.config")
        with open(config, "w") as f:
            f.write("output * bg #000000 solid_color\ndefault_border none\nseat * hide_cursor 1000\n")
        prefix = self.as_user()
        env = dict(self.home.env, WLR_BACKENDS="headless", WLR_RENDERER="pixman", WLR_LIBINPUT_NO_DEVICES="1",
                   WLR_HEADLESS_OUTPUTS=str(outputs))
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS", "GDK_BACKEND"):
            env.pop(name, None)
        with open(self.log, "w") as log:
            self.sway = subprocess.Popen(prefix + ["dbus-run-session", "--", "sway", "--config", config],
                                         env=env, stdout=log, stderr=subprocess.STDOUT)
        runtime = self.home.env["XDG_RUNTIME_DIR"]
        self.ipc = wait_for(lambda: next((os.path.join(runtime, f) for f in os.listdir(runtime)
                                          if f.startswith("sway-ipc.")), None), 20)
        self.assertTrue(self.ipc, "sway made no IPC socket:\n" + self.sway_log())
        self.socket = wait_for(lambda: next((f for f in os.listdir(runtime)
                                             if f.startswith("wayland-") and not f.endswith(".lock")), None), 20)
        for i, name in enumerate(OUTPUTS[:outputs]):
            self.set_mode(i, name)
        self.swaymsg("exec", "%s > %s 2>&1" % (os.path.realpath(BINARY), self.program_log))
        self.program = wait_for(lambda: (running(BINARY, with_home(self.home.root)) or [None])[0], 30)
        self.assertTrue(self.program, "sway did not start the program:\n" + self.sway_log())

    def set_mode(self, i, name):
        self.swaymsg("output", name, "mode", "%dx%d" % SIZE, "position", str(i * SIZE[0]), "0")
        self.assertIn('"name": "%s"' % name, self.swaymsg("-t", "get_outputs", "-r"))

    def sway_log(self):
        with open(self.log, errors="replace") as f:
            return f.read()[-3000:]

    def program_text(self):
        try:
            with open(self.program_log, errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def shot(self, output):
        self.taken += 1
        path = os.path.join(self.shots, "wall-%s-%s-%04d.png" % (self._testMethodName[5:15], output, self.taken))
        env = dict(self.home.env, WAYLAND_DISPLAY=self.socket)
        if subprocess.run(["grim", "-o", output, path], env=env, capture_output=True, timeout=20).returncode != 0:
            return None
        if SHOTS:
            os.makedirs(SHOTS, exist_ok=True)
            shutil.copy(path, os.path.join(SHOTS, os.path.basename(path)))
        picture = Picture(path)
        os.unlink(path)
        return picture

    def why_not(self, colour, output):
        """What a test that waited in vain for `colour` on `output` says."""
        picture = self.shot(output)
        return "%s never showed %s (it shows %s; the program %s):\n%s\n--- sway:\n%s\n%s" % (
            output, colour, picture.counts if picture else "nothing", "runs" if alive(self.program) else "ended",
            self.program_text(), self.sway_log(), self.swaymsg("-t", "get_outputs"))

    def assertFilled(self, picture, colour, output):
        self.assertIsNotNone(picture, "no screenshot of %s" % output)
        self.assertEqual((picture.width, picture.height), SIZE, output)
        self.assertEqual(picture.shown(), colour, "%s shows %s" % (output, picture.counts))
        self.assertEqual(picture.box(colour), (0, 0) + SIZE, "%s on %s" % (colour, output))
        self.assertEqual(picture.counts[colour], len(range(0, SIZE[0], Picture.STEP)) *
                         len(range(0, SIZE[1], Picture.STEP)), "%s on %s: %s" % (colour, output, picture.counts))

    def test_each_output_shows_its_own_screen_and_only_its_own(self):
        self.start_session()
        shown = wait_for(lambda: (lambda p: p and p.shown() == "blue")(self.shot(OUTPUTS[1])), 40)
        self.assertTrue(shown, self.why_not("blue", OUTPUTS[1]))
        # Screen 1 rotates on its output while screen 2 stays.
        seen = []
        end = time.time() + 30
        while time.time() < end and len(seen) < 3:
            first, second = self.shot(OUTPUTS[0]), self.shot(OUTPUTS[1])
            colour = first.shown() if first else None
            if colour and (not seen or seen[-1] != colour):
                seen.append(colour)
                self.assertFilled(first, colour, OUTPUTS[0])
            self.assertFilled(second, "blue", OUTPUTS[1])
            time.sleep(0.3)
        self.assertIn(seen, (["red", "green", "red"], ["green", "red", "green"]), seen)

        # Three sites, a web process each, as one screen with the same sites would have.
        self.assertTrue(wait_for(lambda: len(web_processes(self.program)) == 3, 20), web_processes(self.program))

        os.kill(self.program, signal.SIGTERM)
        self.assertTrue(wait_for(lambda: not alive(self.program), 30), "still running 30 s after SIGTERM")
        # Written back as read: the second screen keeps its group.
        self.assertIn("[Screen 2]\nTitles=Blue\n", self.home.read_settings())

    def test_a_monitor_switched_off_and_on_again_takes_its_screen_away_and_back(self):
        self.start_session()
        self.assertTrue(wait_for(lambda: (lambda p: p and p.shown() == "blue")(self.shot(OUTPUTS[1])), 40),
                        self.why_not("blue", OUTPUTS[1]))
        self.swaymsg("output", OUTPUTS[1], "disable")
        # Sway 1.7 takes the command and then fails to commit it, so the output stays.
        if wait_for(lambda: "Failed to commit output" in self.sway_log(), 5):
            self.skipTest("this sway cannot switch a headless output off")
        gone = "Screen 2: monitor HEADLESS-2 is gone; the screen waits for it to come back."
        self.assertTrue(wait_for(lambda: gone in self.program_text(), 20), self.program_text() + self.sway_log())
        # Screen 1 keeps its own output and never takes screen 2's page.
        first = wait_for(lambda: (lambda p: p if p and p.shown() in ("red", "green") else None)(self.shot(OUTPUTS[0])),
                         20)
        self.assertTrue(first, self.program_text())
        self.assertNotIn("blue", first.counts)

        self.swaymsg("output", OUTPUTS[1], "enable")
        self.set_mode(1, OUTPUTS[1])
        shows = "Screen 2 shows on monitor HEADLESS-2."
        self.assertTrue(wait_for(lambda: self.program_text().count(shows) == 2, 20), self.program_text())
        self.assertTrue(wait_for(lambda: (lambda p: p and p.shown() == "blue")(self.shot(OUTPUTS[1])), 20),
                        "HEADLESS-2 never showed blue again")
        self.assertFilled(self.shot(OUTPUTS[1]), "blue", OUTPUTS[1])

    def test_a_screen_waits_for_its_monitor_and_shows_when_it_comes(self):
        self.start_session(outputs=1, named=False)
        waits = "Screen 2 waits for a monitor of its own (the default: the desktop's monitor 2); its sites load meanwhile."
        self.assertTrue(wait_for(lambda: waits in self.program_text(), 30), self.program_text())
        # Only screen 1 shows, on the one output, and screen 2's page loads meanwhile.
        self.assertTrue(wait_for(lambda: any(r.startswith("/blue") for r in self.pages.requests), 30),
                        self.pages.requests)
        self.assertTrue(wait_for(lambda: (lambda p: p and p.shown() in ("red", "green"))(self.shot(OUTPUTS[0])), 30),
                        self.program_text() + self.swaymsg("-t", "get_tree"))
        first = self.shot(OUTPUTS[0])
        self.assertFilled(first, first.shown(), OUTPUTS[0])
        self.assertNotIn("blue", first.counts)

        self.swaymsg("create_output")
        self.set_mode(1, OUTPUTS[1])
        shows = "Screen 2 shows on monitor HEADLESS-2."
        self.assertTrue(wait_for(lambda: shows in self.program_text(), 20), self.program_text())
        self.assertTrue(wait_for(lambda: (lambda p: p and p.shown() == "blue" and p.counts["blue"] ==
                                          len(range(0, SIZE[0], Picture.STEP)) * len(range(0, SIZE[1], Picture.STEP)))
                                 (self.shot(OUTPUTS[1])), 20), "HEADLESS-2 never filled with blue")
        self.assertFilled(self.shot(OUTPUTS[1]), "blue", OUTPUTS[1])
        self.assertIn(self.shot(OUTPUTS[0]).shown(), ("red", "green"))
        self.assertEqual(self.program_text().count(waits), 1, self.program_text())
        self.assertEqual(self.program_text().count(shows), 1, self.program_text())

        # Closing screen 2's window ends the program, as closing the one window of a single screen does.
        self.swaymsg("focus", "output", OUTPUTS[1])
        self.swaymsg("kill")
        self.assertTrue(wait_for(lambda: not alive(self.program), 30), "screen 2's window closed, the program runs on")
        self.assertNotIn("Ending on signal", self.program_text())
        self.assertIn("[Screen 2]\nTitles=Blue\n", self.home.read_settings())


if __name__ == "__main__":
    unittest.main(verbosity=2)
