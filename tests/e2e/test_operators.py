#!/usr/bin/python3
"""End-to-end: what the people who keep a display running do from outside
and on screen: the command line (help, version, commands for the running
copy over the session bus), the log, the site health window, full screen
with F11, and the rotation pausing while someone uses the window."""
import os
import re
import signal
import socket
import subprocess
import time
import unittest

import pyatspi

import test_setup_dialog as setup
from desktop import (BINARY, ProgramTest, click, coloured, keys, run, shot, wait_for, web_processes, windows_of,
                     xdotool)

SCREEN = (1600, 1000)


def command(*args, env=None):
    return subprocess.run([BINARY] + list(args), capture_output=True, text=True, env=env, timeout=30)


class SitesTest(ProgramTest):
    def selected_tab(self, p):
        """The title of the tab shown as selected."""
        for name, node in self.accessibles(p, pyatspi.ROLE_PAGE_TAB, showing=True):
            if self.selected(node):
                return name
        return None


class CommandLine(unittest.TestCase):
    def test_help_version_and_a_wrong_option_answer_without_a_window(self):
        help = command("--help")
        self.assertEqual(help.returncode, 0)
        self.assertIn("--fullscreen", help.stdout)
        self.assertIn("--select", help.stdout)
        self.assertEqual(help.stderr, "")
        version = command("--version")
        self.assertEqual(version.returncode, 0)
        self.assertRegex(version.stdout, r"^Tab Carousel \d+\.\d+\.\d+ \(build \d+\)\n$")
        wrong = command("--no-such-option")
        self.assertEqual(wrong.returncode, 2)
        self.assertEqual(wrong.stdout, "")
        self.assertIn("--no-such-option", wrong.stderr)
        self.assertIn("--help", wrong.stderr)

    def test_a_command_without_a_running_copy_says_so_and_fails(self):
        result = command("--next")
        self.assertEqual(result.returncode, 1)
        self.assertIn("not running", result.stderr)


class Operators(SitesTest):
    def sites(self, extra=""):
        server = self.serve({name: coloured(name.capitalize(), name) for name in ("red", "green", "blue")})
        self.server = server
        urls = ",".join(server.url(n) for n in ("red", "green", "blue"))
        return "[Sites]\nTitles=Red,Green,Blue\nUrls=%s\n%s" % (urls, extra)

    def test_commands_reach_the_running_copy_and_the_log_says_what_happened(self):
        p = self.start(self.sites())
        self.assertTrue(wait_for(lambda: self.selected_tab(p) == "Red", 10))
        env = self.home.env
        self.assertEqual(command("--select", "3", env=env).returncode, 0)
        self.assertTrue(wait_for(lambda: self.selected_tab(p) == "Blue", 5), self.selected_tab(p))
        self.assertEqual(command("--next", env=env).returncode, 0)
        self.assertTrue(wait_for(lambda: self.selected_tab(p) == "Red", 5), self.selected_tab(p))
        self.assertEqual(command("--previous", env=env).returncode, 0)
        self.assertTrue(wait_for(lambda: self.selected_tab(p) == "Blue", 5), self.selected_tab(p))
        wrong = command("--select", "7", env=env)
        self.assertEqual(wrong.returncode, 1)
        self.assertIn("no site 7", wrong.stderr)
        # A pause holds the cycle for the seconds asked; a resume ends it.
        self.assertEqual(command("--pause", "30", env=env).returncode, 0)
        self.assertTrue(wait_for(lambda: 0 < (self.bus.number("Paused") or 0) <= 30, 10), self.bus.prop("Paused"))
        self.assertEqual(command("--resume", env=env).returncode, 0)
        self.assertTrue(wait_for(lambda: self.bus.number("Paused") == 0, 10), self.bus.prop("Paused"))
        # Every page asked for again.
        before = {n: self.server.count(n) for n in ("red", "green", "blue")}
        self.assertEqual(command("--reload-all", env=env).returncode, 0)
        self.assertTrue(wait_for(lambda: all(self.server.count(n) > before[n] for n in before), 30),
                        self.server.requests)
        self.end(p)
        log = self.log_of(p)
        self.assertIn("Started Tab Carousel", log)
        self.assertIn("Ending: signal SIGTERM.", log)
        self.assertIn("Settings written.", log)

    def test_the_rotation_pauses_while_someone_moves_the_pointer_and_goes_on_after(self):
        p = self.start(self.sites("[Settings]\nTimerCycleEnabled=1\nTimerCycleInterval=1\nPauseSeconds=3\n"))
        self.assertTrue(wait_for(lambda: self.selected_tab(p) == "Green", 5))
        frame = self.extents(self.find(p, pyatspi.ROLE_FRAME, None))
        # Someone moves the pointer over the page, again and again.
        for step in range(8):
            run("xdotool", "mousemove", str(frame[0] + 300 + step * 5), str(frame[1] + 400))
            time.sleep(0.5)
            if step == 2:
                shown = self.selected_tab(p)
            if step > 2:
                self.assertEqual(self.selected_tab(p), shown, "cycled while the pointer moved")
        titles = [name for name, _ in self.accessibles(p, pyatspi.ROLE_FRAME)]
        self.assertTrue(any("paused for" in t for t in titles), titles)
        # Left alone, it goes on by itself.
        self.assertTrue(wait_for(lambda: self.selected_tab(p) != shown, 8), "did not resume")
        self.end(p)

    def test_the_site_health_window_lists_the_sites_and_reloads_one(self):
        p = self.start(self.sites())
        self.menu(p, "Info", "Site health")
        # The list sits in a scroll pane named after it, which the walk from the program leaves out.
        pane = self.find(p, pyatspi.ROLE_SCROLL_PANE, "Site health")

        def cells(node, found):
            for name, cell in self.accessibles(p, pyatspi.ROLE_TABLE_CELL, root=node):
                if name:
                    found[name] = cell
            return found

        self.assertTrue(wait_for(lambda: "loaded" in cells(pane, {}), 10), list(cells(pane, {})))
        found = cells(pane, {})
        for text in ("Red", "Green", "Blue"):
            self.assertIn(text, found)
        shot("site-health")
        # The second row, then Reload now, with the pointer.
        x, y, w, h = self.extents(found["Green"])
        click(x + w // 2, y + h // 2)
        before = self.server.requests.count("/green")
        self.press(p, pyatspi.ROLE_PUSH_BUTTON, "Reload now")
        self.assertTrue(wait_for(lambda: self.server.requests.count("/green") > before, 5), "no reload")
        keys("Escape")
        self.assertTrue(wait_for(lambda: not self.accessibles(p, pyatspi.ROLE_SCROLL_PANE, "Site health",
                                                              showing=True), 5))
        self.end(p)

    def test_f11_fills_the_screen_with_the_page_and_the_choice_is_kept(self):
        p = self.start(self.sites("[Forms]\nfrmMainLeft=100\nfrmMainTop=80\nfrmMainWidth=900\nfrmMainHeight=600\n"))
        self.assertTrue(wait_for(lambda: self.selected_tab(p) == "Red", 10))
        frame = self.extents(self.find(p, pyatspi.ROLE_FRAME, None))
        click(frame[0] + frame[2] // 2, frame[1] + frame[3] // 2)
        keys("F11")
        self.assertTrue(wait_for(lambda: self.extents(self.find(p, pyatspi.ROLE_FRAME, None))[2:] == SCREEN, 5),
                        self.extents(self.find(p, pyatspi.ROLE_FRAME, None)))
        self.assertTrue(wait_for(lambda: not self.accessibles(p, pyatspi.ROLE_PUSH_BUTTON, "Menu", showing=True), 5),
                        "the toolbar is still shown")
        shot("full-screen")
        # The page alone, from the first row of the screen to the last: no
        # row of a page in the background shows at its edge.
        import screenshot
        self.assertEqual([tuple(screenshot.pixel(800, y)) for y in (0, 1, 999)], [(255, 0, 0)] * 3)
        self.end(p)
        values = self.home.values()
        self.assertEqual(values["FullScreen"], "1")
        self.assertEqual((values["frmMainWidth"], values["frmMainHeight"]), ("900", "600"))
        # The next start is in full screen; F11 brings the window back.
        p = self.start()
        self.assertTrue(wait_for(lambda: self.extents(self.find(p, pyatspi.ROLE_FRAME, None))[2:] == SCREEN, 10))
        frame = self.extents(self.find(p, pyatspi.ROLE_FRAME, None))
        click(frame[0] + frame[2] // 2, frame[1] + frame[3] // 2)
        keys("F11")
        self.assertTrue(wait_for(lambda: self.accessibles(p, pyatspi.ROLE_PUSH_BUTTON, "Menu", showing=True), 5))
        self.end(p)
        self.assertEqual(self.home.values()["FullScreen"], "0")


def free_port():
    """A loopback port nothing listens on (closed again at once)."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def reporting(name, colour):
    """A page that tells the server its width in CSS pixels each time it loads."""
    return ("<title>%s</title><body style='margin:0;background:%s'><script>"
            "fetch('/report-%s?w=' + window.innerWidth)</script></body>" % (name, colour, name.lower()))


class NewControls(SitesTest):
    """The controls added for wall displays, used with the real pointer and keys."""

    def test_the_setup_dialogs_new_fields_reach_the_settings_file(self):
        p = self.start("[Sites]\nTitles=One,Two\nUrls=about:blank,about:blank\n")
        # The Sites page: the first row's zoom, four cells right of its title.
        self.menu(p, "Setup", "Sites")
        self.assertTrue(wait_for(lambda: windows_of(p.pid, "^Setup$"), 5))
        self.grid = self.extents(self.find(p, None, "Site list"))
        top, height = setup.SetupDialog.highlight_runs(self)[0]
        click(self.grid[0] + 40, top + height // 2)
        keys("Tab", "Tab", "Tab", "Tab")
        xdotool_type("150")
        keys("Return")
        shot("setup-sites-zoom")
        # The Display page: the check box, the pause and the process fields.
        x, y, w, h = self.extents(self.find(p, pyatspi.ROLE_PAGE_TAB, "Display"))
        click(x + w // 2, y + h // 2)
        self.press(p, pyatspi.ROLE_CHECK_BOX, "Skip sites in trouble when cycling")
        for name, value in (("Pause after input (seconds, 0 = never)", "15"), ("Sites per web process", "2")):
            x, y, w, h = self.extents(self.find(p, pyatspi.ROLE_TEXT, name))
            click(x + w // 2, y + h // 2)
            keys("ctrl+a")
            xdotool_type(value)
        shot("setup-display-new-fields")
        self.press(p, pyatspi.ROLE_PUSH_BUTTON, "Ok")
        self.assertTrue(wait_for(lambda: not windows_of(p.pid, "^Setup$"), 5))
        self.end(p)
        values = self.home.values()
        self.assertEqual((values["Zoom"], values["CycleSkipsTroubled"], values["PauseSeconds"],
                          values["SitesPerWebProcess"]), ("150,", "0", "15", "2"))

    def test_full_screen_from_the_menu_and_the_health_windows_close_button(self):
        p = self.start("[Sites]\nTitles=One\nUrls=about:blank\n")
        self.menu(p, "Full screen")
        self.assertTrue(wait_for(lambda: self.extents(self.find(p, pyatspi.ROLE_FRAME, None))[2:] == SCREEN, 5))
        click(SCREEN[0] // 2, SCREEN[1] // 2)  # the page, as a person would before a key
        keys("F11")
        self.assertTrue(wait_for(lambda: self.accessibles(p, pyatspi.ROLE_PUSH_BUTTON, "Menu", showing=True), 5))
        self.menu(p, "Info", "Site health")
        self.find(p, pyatspi.ROLE_SCROLL_PANE, "Site health")
        self.press(p, pyatspi.ROLE_PUSH_BUTTON, "Close")
        self.assertTrue(wait_for(lambda: not self.accessibles(p, pyatspi.ROLE_SCROLL_PANE, "Site health",
                                                              showing=True), 5))
        self.end(p)
        self.assertEqual(self.home.values()["FullScreen"], "0")


def xdotool_type(text):
    run("xdotool", "type", "--delay", "60", text)


class WallDisplay(SitesTest):
    def widths(self, server, name):
        return [int(r.split("=")[1]) for r in server.requests if r.startswith("/report-%s?" % name)]

    def test_each_site_keeps_its_own_time_reload_and_zoom_and_sites_in_trouble_are_passed_by(self):
        server = self.serve({"red": reporting("Red", "red"), "green": reporting("Green", "green")})
        down = "http://127.0.0.1:%d/" % free_port()
        settings = ("[Sites]\nTitles=Red,Green,Down\nUrls=%s,%s,%s\nShowSeconds=1,3,\nReloadSeconds=1,0,\n"
                    "Zoom=50,,\n[Settings]\nTimerCycleEnabled=1\nTimerCycleInterval=1\nPauseSeconds=0\n"
                    % (server.url("red"), server.url("green"), down))
        p = self.start(settings)
        # Sampled four times a second for 12 s: how long each site stays on screen.
        runs, last, since = [], None, time.time()
        end = time.time() + 12
        while time.time() < end:
            tab = self.selected_tab(p)
            if tab != last:
                if last is not None:
                    runs.append((last, round(time.time() - since)))
                last, since = tab, time.time()
            time.sleep(0.25)
        self.assertNotIn("Down", [name for name, _ in runs], runs)
        greens = [seconds for name, seconds in runs[1:] if name == "Green"]
        reds = [seconds for name, seconds in runs[1:] if name == "Red"]
        self.assertTrue(greens and all(2 <= s <= 4 for s in greens), runs)
        self.assertTrue(reds and all(s <= 2 for s in reds), runs)
        # Red reloads every second, Green never.
        self.assertGreaterEqual(len(self.widths(server, "red")), 8)
        self.assertEqual(len(self.widths(server, "green")), 1)
        # Red at 50 %: twice as many CSS pixels across, on every reload.
        green = self.widths(server, "green")[0]
        self.assertTrue(all(abs(w - 2 * green) <= 4 for w in self.widths(server, "red")),
                        (self.widths(server, "red"), green))
        self.end(p)
        # ... and after a restart.
        before = len(self.widths(server, "red"))
        p = self.start()
        self.assertTrue(wait_for(lambda: len(self.widths(server, "red")) > before, 10))
        self.assertLessEqual(abs(self.widths(server, "red")[-1] - 2 * green), 4)
        self.end(p)

    def test_the_log_tells_of_a_crash_an_unreachable_site_coming_back_and_a_hung_page(self):
        port = free_port()
        hang = "<title>Hang</title><script>setTimeout(() => { while (true) {} }, 500)</script>"
        server = self.serve({"red": coloured("Red", "red"), "hang": hang})
        settings = "[Sites]\nTitles=Red,Later,Hang\nUrls=%s,http://127.0.0.1:%d/later,%s\n" % (
            server.url("red"), port, server.url("hang"))
        p = self.start(settings)
        self.assertTrue(wait_for(lambda: server.count("red") and server.count("hang"), 30), server.requests)
        self.assertTrue(wait_for(lambda: "/later): load failed" in self.log_of(p), 30), self.log_of(p))
        self.assertTrue(wait_for(lambda: web_processes(p.pid), 30), "no web process")
        # Every web process killed from outside: each site crashed.
        for pid in web_processes(p.pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        # The unreachable site's server comes up; it is tried again after 10 s.
        later = self.serve({"later": coloured("Later", "blue")}, port=port)
        self.assertTrue(wait_for(lambda: later.requests, 60), "the site was not tried again")

        def said(pattern):
            self.assertTrue(wait_for(lambda: re.search(pattern, self.log_of(p)), 120),
                            "%s not in the log:\n%s" % (pattern, self.log_of(p)))

        said(r"Red \(http://127\.0\.0\.1:\d+/red\): web process ended\. Crashed once since")
        said(r"Later \(http://127\.0\.0\.1:%d/later\): load failed: .*Next try at" % port)
        said(r"Later \(http://127\.0\.0\.1:%d/later\): recovered" % port)
        # The hung page: asked every 10 s, ended after 30 s without an answer.
        said(r"Hang \(http://127\.0\.0\.1:\d+/hang\): web process ended\. Stopped answering")
        self.end(p)


class TroubleHint(SitesTest):
    def test_the_hint_of_a_site_in_trouble_says_what_went_wrong_and_when_the_next_try_is(self):
        server = self.serve({"red": coloured("Red", "red")})
        down = "http://127.0.0.1:%d/" % free_port()
        p = self.start("[Sites]\nTitles=Red,Down\nUrls=%s,%s\n" % (server.url("red"), down))
        tab = self.find(p, pyatspi.ROLE_PAGE_TAB, "Down")
        x, y, w, h = self.extents(tab)
        self.assertTrue(self.wait_log(p, "Down (%s): load failed" % down), self.log_of(p))
        run("xdotool", "mousemove", str(x + w // 2), str(y + h // 2))
        time.sleep(0.3)
        run("xdotool", "mousemove", str(x + w // 2 + 2), str(y + h // 2))

        def hint():
            # GTK gives a widget's tooltip to the accessibility tree as its description.
            for _, node in self.accessibles(p, pyatspi.ROLE_PAGE_TAB_LIST):
                if node.description:
                    return node.description
            return ""

        text = wait_for(lambda: "Next try at" in hint() and hint(), 10)
        self.assertRegex(text or hint(), r"^Unreachable since \d\d:\d\d: .*refused.*\. Next try at \d\d:\d\d\.")
        self.end(p)


class OutsideControl(ProgramTest):
    def gdbus(self, method, *args):
        return self.bus.call(method, *args)

    def prop(self, name):
        result = self.bus.call("Get", "example.quillon.tabcarousel", name, interface="org.freedesktop.DBus.Properties")
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def test_every_method_and_property_over_the_session_bus(self):
        server = self.serve({n: coloured(n.capitalize(), n) for n in ("red", "green", "blue")})
        urls = ",".join(server.url(n) for n in ("red", "green", "blue"))
        p = self.start("[Sites]\nTitles=Red,Green,Blue\nUrls=%s\n" % urls)
        self.assertTrue(wait_for(lambda: "'loaded'" in self.prop("Health"), 15), self.prop("Health"))
        self.assertIn("('Green', '%s')" % server.url("green"), self.prop("Sites"))
        self.assertIn("0", self.prop("Current"))
        steps = [("Next", [], "1"), ("Next", [], "2"), ("Previous", [], "1"), ("Select", ["2"], "2")]
        for method, args, current in steps:
            self.assertEqual(self.gdbus(method, *args).returncode, 0, method)
            self.assertTrue(wait_for(lambda: "<%s>" % current in self.prop("Current"), 5),
                            (method, self.prop("Current")))
        wrong = self.gdbus("Select", "9")
        self.assertNotEqual(wrong.returncode, 0)
        self.assertIn("InvalidArgs", wrong.stderr)
        before = server.requests.count("/blue")
        self.assertEqual(self.gdbus("Reload", "2").returncode, 0)
        self.assertTrue(wait_for(lambda: server.requests.count("/blue") > before, 5))
        before = len(server.requests)
        self.assertEqual(self.gdbus("ReloadAll").returncode, 0)
        self.assertTrue(wait_for(lambda: len(server.requests) >= before + 3, 5))
        self.assertEqual(self.gdbus("Pause", "30").returncode, 0)
        self.assertTrue(wait_for(lambda: 0 < (self.bus.number("Paused") or 0) <= 30, 10), self.prop("Paused"))
        self.assertEqual(self.gdbus("Resume").returncode, 0)
        self.assertTrue(wait_for(lambda: self.bus.number("Paused") == 0, 10), self.prop("Paused"))
        self.assertIn("org.freedesktop.DBus.Error.UnknownMethod",
                      self.gdbus("Navigate", "'http://elsewhere/'").stderr)  # no way to load an address
        self.end(p)

    def test_paused_and_full_screen_are_told_whatever_changed_them(self):
        server = self.serve({n: coloured(n.capitalize(), n) for n in ("red", "green")})
        urls = ",".join(server.url(n) for n in ("red", "green"))
        p = self.start("[Settings]\nPauseSeconds=3\n[Sites]\nTitles=Red,Green\nUrls=%s\n" % urls)
        self.assertTrue(wait_for(lambda: "'loaded'" in self.prop("Health"), 15), self.prop("Health"))
        monitor = self.bus.monitor()
        self.addCleanup(monitor.stop)
        self.assertTrue(wait_for(lambda: monitor.saw("is owned by"), 10), monitor.lines)
        frame = self.extents(self.find(p, pyatspi.ROLE_FRAME, None))
        middle = (frame[0] + frame[2] // 2, frame[1] + frame[3] // 2)

        def settings_file(old, new):
            text = self.home.read_settings()
            self.assertIn(old, text)
            self.home.write_settings(text.replace(old, new))

        # What changes it, and what the bus must tell after it.
        cases = [
            ("the bus pauses", lambda: self.gdbus("Pause", "30"), ["'Paused': <uint32 30>"]),
            ("the bus resumes", lambda: self.gdbus("Resume"), ["'Paused': <uint32 0>"]),
            # Seconds left, told as they change: a busy machine may run a tick
            # late and skip one, so only the first and the last are sure.
            ("the pointer moves", lambda: xdotool("mousemove", middle[0] + 40, middle[1]),
             ["'Paused': <uint32 3>", "'Paused': <uint32 0>"]),
            ("F11", lambda: (click(*middle), keys("F11")), ["'FullScreen': <true>"]),
            ("F11 again", lambda: keys("F11"), ["'FullScreen': <false>"]),
            ("the settings file", lambda: settings_file("[Settings]\n", "[Settings]\nFullScreen=1\n"),
             ["'FullScreen': <true>"]),
            ("the bus sets it", lambda: self.bus.set("FullScreen", "<false>"), ["'FullScreen': <false>"]),
        ]
        for cause, act, told in cases:
            mark = len(monitor.lines)
            act()
            for text in told:
                self.assertTrue(wait_for(lambda: monitor.saw(text, mark), 10), (cause, text, monitor.lines[mark:]))
        self.end(p)

    def test_without_a_session_bus_the_program_runs_and_says_control_is_off(self):
        p = self.start("[Sites]\nTitles=One\nUrls=about:blank\n",
                       env={"DBUS_SESSION_BUS_ADDRESS": "", "NO_AT_BRIDGE": "1"})
        self.end(p)
        self.assertIn("Control from outside is off", self.log_of(p))


if __name__ == "__main__":
    unittest.main(verbosity=2)
