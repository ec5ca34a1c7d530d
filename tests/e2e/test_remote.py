#!/usr/bin/python3
"""End-to-end: the HTTP control of the real program on a free loopback port,
three coloured sites. The token asked for and never logged, the status of
the three, Next seen on the window itself and in the screenshot, the
screenshot of the program's own drawing (a window on top of it never shows),
--screenshot, the offline banner in the picture, /metrics as MetricsFile
has it, a locked screen and the administrator's [Remote], and settings
changed while it runs."""
import os
import subprocess
import sys
import time
import unittest

import screenshot
from desktop import BINARY, run, shot, wait_for
from remote import COLOURS, TOKEN, RemoteProgram, centre, free_port, near, pixbuf, pixel, request

HERE = os.path.dirname(os.path.abspath(__file__))
BANNER = (48, 48, 48)


def client_area(window):
    """The window's inside on the display: x, y, width, height."""
    value = {}
    for line in run("xwininfo", "-id", window).splitlines():
        key, _, rest = line.strip().partition(":")
        value[key] = rest.strip()
    return (int(value["Absolute upper-left X"]), int(value["Absolute upper-left Y"]),
            int(value["Width"]), int(value["Height"]))


class HttpControl(RemoteProgram):
    def window_centre(self):
        x, y, w, h = client_area(self.window)
        return screenshot.pixel(x + w // 2, y + h // 2)

    def picture(self, path="/api/screenshot.png"):
        answer = request(self.port, path)
        self.assertEqual(answer.status, 200, answer.body[:200])
        self.assertEqual(answer.headers["Content-Type"], "image/png")
        return pixbuf(answer.body)

    def test_without_the_token_nothing_but_the_page_and_with_it_the_status_of_three_sites(self):
        p = self.start_remote()
        for path, method in (("/api/status", "GET"), ("/api/screenshot.png", "GET"), ("/metrics", "GET"),
                             ("/api/next", "POST")):
            self.assertEqual(request(self.port, path, method, token=None).status, 401, path)
            self.assertEqual(request(self.port, path, method, token="x" * 24).status, 401, path)
        self.all_loaded()
        sites = self.status()
        self.assertEqual([(s["site"], s["title"], s["screen"]) for s in sites],
                         [(1, "Red", 1), (2, "Green", 1), (3, "Blue", 1)])
        self.assertEqual([s["address"] for s in sites], [self.pages.url(n) for n in COLOURS])
        self.assertEqual([s["shown"] for s in sites], [True, False, False])
        self.assertEqual(request(self.port, "/api/select?site=4", "POST").status, 400)
        answer = request(self.port, "/api/next?screen=2", "POST")
        self.assertEqual((answer.status, answer.body), (400, b"there is no screen 2: there is 1 screen\n"))
        self.assertEqual(request(self.port, "/api/nothing").status, 404)
        log = self.log_of(p)
        self.assertIn("The HTTP control listens on http://127.0.0.1:%d/." % self.port, log)
        self.assertNotIn(TOKEN, log)

    def test_next_changes_the_colour_on_the_window_and_in_the_screenshot_and_the_command_line_saves_the_same(self):
        p = self.start_remote()
        self.all_loaded()
        self.assertTrue(wait_for(lambda: near(self.window_centre(), COLOURS["red"]), 10), self.window_centre())
        image = self.picture()
        x, y, w, h = client_area(self.window)
        self.assertEqual((image.get_width(), image.get_height()), (w, h))
        self.assertTrue(near(centre(image), COLOURS["red"]), centre(image))

        answer = request(self.port, "/api/next", "POST")
        self.assertEqual(answer.status, 200, answer.body)
        self.assertEqual(answer.json(), {"screen": 1, "shown": 2})
        self.assertTrue(wait_for(lambda: near(self.window_centre(), COLOURS["green"]), 10), self.window_centre())
        self.assertTrue(near(centre(self.picture()), COLOURS["green"]), centre(self.picture()))
        self.assertEqual(self.shown(), [2])

        saved = os.path.join(self.home.root, "shot.png")
        done = subprocess.run([BINARY, "--screenshot", saved],
                              env=self.home.env, capture_output=True, text=True, timeout=20)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(saved, "rb") as f:
            from_file = pixbuf(f.read())
        self.assertEqual((from_file.get_width(), from_file.get_height()), (w, h))
        self.assertTrue(near(centre(from_file), COLOURS["green"]), centre(from_file))
        wrong = subprocess.run([BINARY, "--screenshot", saved, "--screen", "2"],
                               env=self.home.env, capture_output=True, text=True, timeout=20)
        self.assertEqual((wrong.returncode, wrong.stderr), (1, "tabcarousel: Tab Carousel has no screen 2.\n"))
        self.end(p)

    def test_a_window_on_top_never_shows_in_the_screenshot(self):
        p = self.start_remote()
        self.all_loaded()
        x, y, w, h = client_area(self.window)
        cover = subprocess.Popen([sys.executable, os.path.join(HERE, "cover_window.py"),
                                  str(x + w // 4), str(y + h // 4), str(w // 2), str(h // 2)])
        self.addCleanup(lambda: (cover.kill(), cover.wait()))
        magenta = (255, 0, 255)
        self.assertTrue(wait_for(lambda: near(self.window_centre(), magenta), 10), self.window_centre())
        shot("remote-covered")
        self.assertTrue(near(centre(self.picture()), COLOURS["red"]), centre(self.picture()))
        self.end(p)

    def test_the_offline_banner_is_in_the_picture(self):
        p = self.start_remote(args=("--fullscreen",))
        self.all_loaded()
        self.pages.stop()
        self.servers.remove(self.pages)
        self.assertEqual(request(self.port, "/api/reload", "POST").status, 200)
        self.assertTrue(wait_for(lambda: self.status()[0]["state"] == "waiting to retry", 20), self.status())

        def banner_rows():
            image = self.picture()
            width, height = image.get_width(), image.get_height()
            return [row for row in range(height - 60, height)
                    if all(near(pixel(image, x, row), BANNER, 2) for x in (width // 2, width - 5))]

        self.assertTrue(wait_for(banner_rows, 10), "no banner at the bottom of the picture")
        image = self.picture()
        self.assertTrue(near(centre(image), COLOURS["red"]), centre(image))  # the last good page stays
        self.end(p)

    def test_metrics_over_http_are_the_metrics_file(self):
        path = os.path.join(self.home.root, "tabcarousel.prom")
        p = self.start_remote(extra="[Settings]\nMetricsFile=%s\n" % path)
        self.all_loaded()

        def samples(text):
            # Each sample's name and labels, and its value where it does not
            # change from one second to the next.
            found = {}
            for line in text.splitlines():
                if line.startswith("#") or not line:
                    continue
                name, value = line.rsplit(" ", 1)
                changing = name.startswith("tabcarousel_site_memory_bytes")
                found[name] = None if changing else value
            return found

        def both():
            over_http = request(self.port, "/metrics")
            self.assertEqual(over_http.status, 200)
            self.assertTrue(over_http.headers["Content-Type"].startswith("text/plain; version=0.0.4"))
            in_file = ""
            if os.path.exists(path):
                with open(path) as f:
                    in_file = f.read()
            return samples(over_http.body.decode()), samples(in_file)

        # The file is written every 15 s: it comes to say what HTTP says.
        self.assertTrue(wait_for(lambda: (lambda h, f: h == f and "tabcarousel_site_up{site=\"2\",title=\"Blue\"}" in h)(
            *both()), 40), both())
        self.assertEqual(request(self.port, "/metrics", token=None).status, 401)
        self.end(p)


class Enforced(RemoteProgram):
    def test_a_locked_screen_answers_and_the_administrators_remote_group_decides(self):
        admin = os.path.join(self.home.root, "xdg")
        os.makedirs(os.path.join(admin, "Quillon"))
        admin_file = os.path.join(admin, "Quillon", "TabCarousel.conf")
        port = free_port()
        admin_token = "administrators-token-0123"
        with open(admin_file, "w") as f:
            f.write("[Settings]\nLocked=1\n[Remote]\nListen=127.0.0.1:%d\nToken=%s\n" % (port, admin_token))
        os.chmod(admin_file, 0o644)
        # The user's own [Remote] asks for another port and token: the administrator's win.
        p = self.start_remote(env={"XDG_CONFIG_DIRS": admin}, answering=port)
        self.assertNotEqual(port, self.port)
        self.assertFalse(self.answers(self.port))
        self.port = port
        self.assertEqual(request(self.port, "/api/status").status, 401)
        self.assertEqual(request(self.port, "/api/next", "POST", token=admin_token).status, 200)
        self.assertTrue(wait_for(lambda: [s["site"] for s in request(self.port, "/api/status", token=admin_token)
                                          .json() if s["shown"]] == [2], 10))
        log = self.log_of(p)
        self.assertIn("The file %s holds the HTTP control's token and can be read by other users" % admin_file, log)
        self.assertNotIn(admin_token, log)
        self.assertNotIn(TOKEN, log)

    def test_a_token_changed_on_disk_applies_while_it_runs_and_a_short_one_turns_it_off(self):
        p = self.start_remote()
        new = "the-new-token-0123456789"
        text = self.home.read_settings().replace("Token=" + TOKEN, "Token=" + new)
        self.home.write_settings(text)
        self.assertTrue(wait_for(lambda: request(self.port, "/api/status", token=new).status == 200, 10))
        self.assertEqual(request(self.port, "/api/status").status, 401)
        self.home.write_settings(text.replace("Token=" + new, "Token=short"))
        self.assertTrue(wait_for(lambda: not self.answers(self.port), 10))
        log = self.log_of(p)
        self.assertIn("The HTTP control is off: its Token has 5 characters, fewer than 16.", log)
        for secret in (TOKEN, new, "Token=short"):
            self.assertNotIn(secret, log)


if __name__ == "__main__":
    unittest.main(verbosity=2)
