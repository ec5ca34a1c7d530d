#!/usr/bin/python3
"""End-to-end: what the people who keep a display running do from outside
and on screen: the command line (help, version, commands for the running
copy over the session bus), the log, the site health window, full screen
with F11, and the rotation pausing while someone uses the window."""
import subprocess
import time
import unittest

from desktop import BINARY, ProgramTest, click, coloured, keys, run, shot, wait_for

SCREEN = (1600, 1000)


def command(*args, env=None):
    return subprocess.run([BINARY] + list(args), capture_output=True, text=True, env=env, timeout=30)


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


class Operators(ProgramTest):
    def sites(self, extra=""):
        server = self.serve({name: coloured(name.capitalize(), name) for name in ("red", "green", "blue")})
        self.server = server
        urls = ",".join(server.url(n) for n in ("red", "green", "blue"))
        return "[Sites]\nTitles=Red,Green,Blue\nUrls=%s\n%s" % (urls, extra)

    def selected_tab(self, p):
        for name, node in self.accessibles(p, "page tab", showing=True):
            if self.selected(node):
                return name
        return None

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
        self.assertEqual(command("--pause", "30", env=env).returncode, 0)
        self.assertEqual(command("--resume", env=env).returncode, 0)
        self.assertEqual(command("--reload-all", env=env).returncode, 0)
        self.end(p)
        log = p.stderr.read().decode()
        self.assertIn("Started Tab Carousel", log)
        self.assertIn("Ending: signal SIGTERM.", log)
        self.assertIn("Settings written.", log)

    def test_the_rotation_pauses_while_someone_moves_the_pointer_and_goes_on_after(self):
        p = self.start(self.sites("[Settings]\nTimerCycleEnabled=1\nTimerCycleInterval=1\nPauseSeconds=3\n"))
        self.assertTrue(wait_for(lambda: self.selected_tab(p) == "Green", 5))
        frame = self.extents(self.find(p, "frame", None))
        # Someone moves the pointer over the page, again and again.
        for step in range(8):
            run("xdotool", "mousemove", str(frame[0] + 300 + step * 5), str(frame[1] + 400))
            time.sleep(0.5)
            if step == 2:
                shown = self.selected_tab(p)
            if step > 2:
                self.assertEqual(self.selected_tab(p), shown, "cycled while the pointer moved")
        titles = [name for name, _ in self.accessibles(p, "frame")]
        self.assertTrue(any("paused for" in t for t in titles), titles)
        # Left alone, it goes on by itself.
        self.assertTrue(wait_for(lambda: self.selected_tab(p) != shown, 8), "did not resume")
        self.end(p)

    def test_the_site_health_window_lists_the_sites_and_reloads_one(self):
        p = self.start(self.sites())
        self.menu(p, "Info", "Site health")
        # The list sits in a scroll pane named after it, which the shared walk leaves out.
        pane = self.find(p, "scroll pane", "Site health")

        def cells(node, found):
            for i in range(node.childCount):
                child = node.getChildAtIndex(i)
                if child is None:
                    continue
                if child.getRoleName() == "table cell" and child.name:
                    found[child.name] = child
                cells(child, found)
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
        self.press(p, "push button", "Reload now")
        self.assertTrue(wait_for(lambda: self.server.requests.count("/green") > before, 5), "no reload")
        keys("Escape")
        self.assertTrue(wait_for(lambda: not self.accessibles(p, "scroll pane", "Site health", showing=True), 5))
        self.end(p)

    def test_f11_fills_the_screen_with_the_page_and_the_choice_is_kept(self):
        p = self.start(self.sites("[Forms]\nfrmMainLeft=100\nfrmMainTop=80\nfrmMainWidth=900\nfrmMainHeight=600\n"))
        self.assertTrue(wait_for(lambda: self.selected_tab(p) == "Red", 10))
        frame = self.extents(self.find(p, "frame", None))
        click(frame[0] + frame[2] // 2, frame[1] + frame[3] // 2)
        keys("F11")
        self.assertTrue(wait_for(lambda: self.extents(self.find(p, "frame", None))[2:] == SCREEN, 5),
                        self.extents(self.find(p, "frame", None)))
        self.assertTrue(wait_for(lambda: not self.accessibles(p, "push button", "Menu", showing=True), 5),
                        "the toolbar is still shown")
        shot("full-screen")
        self.end(p)
        values = self.home.values()
        self.assertEqual(values["FullScreen"], "1")
        self.assertEqual((values["frmMainWidth"], values["frmMainHeight"]), ("900", "600"))
        # The next start is in full screen; F11 brings the window back.
        p = self.start()
        self.assertTrue(wait_for(lambda: self.extents(self.find(p, "frame", None))[2:] == SCREEN, 10))
        frame = self.extents(self.find(p, "frame", None))
        click(frame[0] + frame[2] // 2, frame[1] + frame[3] // 2)
        keys("F11")
        self.assertTrue(wait_for(lambda: self.accessibles(p, "push button", "Menu", showing=True), 5))
        self.end(p)
        self.assertEqual(self.home.values()["FullScreen"], "0")


if __name__ == "__main__":
    unittest.main(verbosity=2)
