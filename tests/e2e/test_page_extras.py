#!/usr/bin/python3
"""End-to-end: pages that need more. A style file hides what covers the page,
a long page scrolls by itself, a site's headers reach its own server and no
other, a proxy on loopback serves a name that does not resolve (the pages and
the site list through it), and a self-signed certificate is trusted for its
host when the settings name it. Every server is the test's own, on loopback."""
import base64
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import BINARY, ProgramTest, click, keys, log_of, shot, wait_for, windows_of, xdotool  # noqa: E402
from pages import Pages  # noqa: E402

import pyatspi  # noqa: E402
import screenshot  # noqa: E402

GREEN = (0, 160, 0)
RED = (220, 0, 0)
BLUE = (0, 0, 220)
TOKEN = "t0ken-of-the-wall"
PASSWORD = "s3cr3t-of-the-proxy"


def near(pixel, colour, slack=40):
    return all(abs(a - b) <= slack for a, b in zip(pixel, colour))


def page(title, colour, extra=""):
    return ("<title>%s</title><body style='margin:0;background:rgb%s'>%s</body>" % (title, str(colour), extra))


class Log:
    """What one run of the program has logged so far."""

    def __init__(self, p):
        self.p = p

    def text(self):
        return log_of(self.p)

    def count(self, words):
        return self.text().count(words)


class PageExtrasTest(ProgramTest):

    def own(self, pages, **where):
        server = Pages(pages, **where)
        self.servers.append(server)
        return server

    def file(self, name, text):
        path = os.path.join(self.home.root, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def run_program(self, settings):
        p = self.start(settings)
        return p, Log(p)

    def command(self, *args):
        return subprocess.run([BINARY] + list(args), env=self.home.env, capture_output=True, text=True,
                              timeout=30).stdout

    def page_point(self):
        out = dict(line.split("=") for line in
                   os.popen("xdotool getwindowgeometry --shell %s" % self.window).read().split())
        return int(out["X"]) + int(out["WIDTH"]) // 2, int(out["Y"]) + int(out["HEIGHT"]) * 2 // 3

    def shows(self, colour, seconds=30):
        return wait_for(lambda: near(screenshot.pixel(*self.page_point()), colour), seconds)

    def assert_shows(self, colour, what, seconds=30):
        self.assertTrue(self.shows(colour, seconds), "%s: the page shows %s" %
                        (what, screenshot.pixel(*self.page_point())))

    # Style ------------------------------------------------------------------

    def test_a_style_file_hides_what_covers_the_page_and_is_read_again_when_it_changes(self):
        box = page("Box", GREEN, "<div id='notice' style='position:fixed;inset:0;background:rgb(220,0,0)'>"
                                 "We use cookies</div>")
        server = self.own({"box": box, "plain": page("Plain", RED)})
        style = self.file("wall.css", "#notice { display: none !important; }\n")
        missing = os.path.join(self.home.root, "gone", "missing.css")
        p, log = self.run_program('[Sites]\nTitles=Box,Plain\nUrls=%s,%s\nStyle=%s,%s\n' %
                                  (server.url("box"), server.url("plain"), style, missing))
        self.assert_shows(GREEN, "the notice hidden by the style")
        shot("page-extras-style-hides-notice")
        # Changed on disk, the style is the page's from its next load on.
        with open(style + ".new", "w") as f:
            f.write("#notice { display: none !important; } body { background: rgb(0,0,220) !important; }\n")
        os.rename(style + ".new", style)
        self.assertTrue(wait_for(lambda: log.count("The style sheet %s changed" % style), 20), log.text())
        self.command("--reload", "1")
        self.assert_shows(BLUE, "the changed style after a reload")
        shot("page-extras-style-changed")
        # The missing file is said once, however often its page loads.
        for _ in range(2):
            before = len(server.seen("/plain"))
            self.command("--reload", "2")
            self.assertTrue(wait_for(lambda: len(server.seen("/plain")) > before, 20))
        self.assertEqual(log.count("The style sheet %s cannot be read" % missing), 1, log.text())
        self.assertIn("Style %s" % style, self.command("--status"))

    # Scroll -----------------------------------------------------------------

    def scroll_positions(self, server):
        """(time, position) of every beacon so far."""
        found = []
        for when, path in list(server.times):
            if path.startswith("/y?"):
                found.append((when, int(path[3:])))
        return found

    def test_a_long_page_scrolls_down_rests_and_comes_back_to_the_top(self):
        beacon = "<script>setInterval(() => fetch('/y?' + Math.round(%s)), 200)</script>"
        tall = "<div style='height:1400px;background:linear-gradient(rgb(0,160,0),rgb(0,0,220))'></div>"
        pages = {
            # The document scrolls.
            "document": page("Document", GREEN, tall + beacon % "scrollY"),
            # Only an inner panel scrolls, as many dashboards do.
            "panel": "<title>Panel</title><body style='margin:0;overflow:hidden;height:100vh'>"
                     "<div id='side' style='position:fixed;left:0;width:20px;height:100vh;overflow:auto'>"
                     "<div style='height:300vh'></div></div>"
                     "<div id='main' style='margin-left:20px;height:100vh;overflow:auto'>" + tall + "</div>" +
                     beacon % "document.getElementById('main').scrollTop" + "</body>",
        }
        for name in pages:
            with self.subTest(page=name):
                server = self.own(pages)
                p, log = self.run_program("[Settings]\nPauseSeconds=4\n[Sites]\nTitles=Long\nUrls=%s\nScroll=200\n"
                                          % server.url(name))
                self.assertTrue(wait_for(lambda: any(y > 150 for _, y in self.scroll_positions(server)), 30),
                                "it never scrolled: %s" % self.scroll_positions(server)[-5:])
                shot("page-extras-scroll-%s" % name)
                moving = [(t, y) for t, y in self.scroll_positions(server) if 0 < y]
                speed = (moving[-1][1] - moving[0][1]) / max(moving[-1][0] - moving[0][0], 0.001)
                self.assertTrue(100 < speed < 300, "%.0f px/s" % speed)
                # At the bottom it rests, then goes back to the top.
                self.assertTrue(wait_for(lambda: self.back_to_top(server), 40),
                                "never came back: %s" % self.scroll_positions(server)[-10:])
                if name == "document":
                    self.assert_input_pauses(server)
                self.end(p)

    def back_to_top(self, server):
        positions = [y for _, y in self.scroll_positions(server)]
        top = max(positions, default=0)
        return top > 500 and positions.index(top) < len(positions) - 1 and positions[-1] == 0

    def assert_input_pauses(self, server):
        """A click in the page stops the scrolling for PauseSeconds (4)."""
        self.assertTrue(wait_for(lambda: self.scroll_positions(server)[-1][1] > 100, 20))
        click(*self.page_point())
        clicked = time.time()
        time.sleep(3)  # the pause itself is what is measured
        held = [y for t, y in self.scroll_positions(server) if clicked + 0.6 < t < clicked + 3]
        self.assertTrue(held and len(set(held)) == 1, "moved during the pause: %s" % held)
        self.assertTrue(wait_for(lambda: self.scroll_positions(server)[-1][1] > held[0] + 100, 15),
                        "never went on after the pause")

    # Headers ----------------------------------------------------------------

    def test_headers_reach_the_sites_own_server_and_no_other(self):
        other = self.own({"pic.png": lambda handler: (200, {"Content-Type": "image/png"}, b"")}, host="127.0.0.2")
        own_page = page("Headers", GREEN, "<img src='%s'><img src='/own.png'>" % other.url("pic.png"))
        own_server = self.own({"": own_page, "own.png": lambda handler: (200, {"Content-Type": "image/png"}, b"")})
        headers = ('"Authorization: Bearer %s | X-Team: red | X-Bad: evil-value\\r\\nInjected: 1"' % TOKEN)
        p, log = self.run_program("[Sites]\nTitles=Headers\nUrls=%s\nHeaders=%s\n" % (own_server.url(), headers))
        self.assertTrue(wait_for(lambda: own_server.seen("/own.png") and other.seen("/pic.png"), 30),
                        "the page's images were never asked for")
        for path in ("/", "/own.png"):
            for seen in own_server.seen(path):
                self.assertEqual(seen.get("authorization"), "Bearer " + TOKEN, path)
                self.assertEqual(seen.get("x-team"), "red", path)
        for seen in other.seen("/pic.png"):
            self.assertNotIn("authorization", seen)
            self.assertNotIn("x-team", seen)
        for server in (own_server, other):
            for _, seen in server.headers:
                self.assertFalse({"x-bad", "injected"} & set(seen), seen)
        status = self.command("--status")
        self.assertIn("Headers Authorization, X-Team", status)
        self.assertIn("the value of X-Bad holds a line break", log.text())
        for secret in (TOKEN, "evil-value"):
            self.assertNotIn(secret, status)
            self.assertNotIn(secret, log.text())
        self.assert_shows(GREEN, "the page")
        shot("page-extras-headers")

    # Proxy ------------------------------------------------------------------

    def proxy(self, password):
        """A loopback proxy that knows two addresses that resolve nowhere:
        the dashboard and the site list that names it."""
        dashboard = page("Dashboard", GREEN).encode()
        site_list = b"[Sites]\nTitles=Dashboard\nUrls=http://dashboard.invalid/\n"
        wanted = "Basic " + base64.b64encode(("alice:" + password).encode()).decode() if password else None

        def answer(body, kind):
            def respond(handler):
                if wanted and handler.headers.get("Proxy-Authorization") != wanted:
                    return 407, {"Proxy-Authenticate": 'Basic realm="wall"'}, b""
                return 200, {"Content-Type": kind}, body
            return respond

        # A proxy is asked for whole addresses, which are the names of its pages.
        return self.own({"http://dashboard.invalid/": answer(dashboard, "text/html"),
                         "http://lists.invalid/sites.conf": answer(site_list, "text/plain")})

    def test_a_proxy_serves_the_pages_and_the_site_list(self):
        for password in ("", PASSWORD):
            with self.subTest(password=bool(password)):
                proxy = self.proxy(password)
                user = "alice:%s@" % password if password else ""
                p, log = self.run_program(
                    "[Settings]\nProxy=http://%s127.0.0.1:%d\nProxyIgnore=localhost,10.0.0.0/8\n"
                    "SitesUrl=http://lists.invalid/sites.conf\n[Sites]\nTitles=Local\nUrls=about:blank\n"
                    % (user, proxy.port()))
                self.assertTrue(wait_for(lambda: "Dashboard" in self.command("--status"), 30),
                                "the site list never came through the proxy: %s" % log.text())
                self.assert_shows(GREEN, "the dashboard through the proxy")
                shot("page-extras-proxy%s" % ("-password" if password else ""))
                answered = [path for path, headers in proxy.headers
                            if not password or headers.get("proxy-authorization")]
                self.assertIn("http://dashboard.invalid/", answered)
                self.assertIn("http://lists.invalid/sites.conf", answered)
                if password:
                    self.assertIn("through http://127.0.0.1:%d as alice." % proxy.port(), log.text())
                    self.assertNotIn(PASSWORD, log.text())
                    self.assertNotIn(PASSWORD, self.command("--status"))
                self.end(p)

    # Certificate ------------------------------------------------------------

    def certificate(self, name):
        cert, key = (os.path.join(self.home.root, name + ext) for ext in (".pem", ".key"))
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"],
                       check=True, capture_output=True)
        return cert, key

    def test_a_self_signed_certificate_is_trusted_for_its_host_when_named(self):
        own = self.certificate("own")
        other, _ = self.certificate("other")
        cases = [("none", ""), ("its own", own[0]), ("another", other)]
        for name, named in cases:
            with self.subTest(certificate=name):
                server = self.own({"": page("Secure", GREEN)}, certificate=own)
                p, log = self.run_program("[Sites]\nTitles=Secure\nUrls=%s\nCertificate=%s\n" % (server.url(), named))
                if named == own[0]:
                    self.assert_shows(GREEN, "the trusted page")
                    self.assertTrue(wait_for(lambda: "loaded" in self.command("--status"), 20))
                else:
                    self.assertTrue(wait_for(lambda: "waiting to retry" in self.command("--status"), 30),
                                    self.command("--status"))
                    self.assertFalse(near(screenshot.pixel(*self.page_point()), GREEN))
                shot("page-extras-certificate-%s" % name.replace(" ", "-"))
                self.end(p)

    # The setup dialog --------------------------------------------------------

    def test_the_more_dialog_edits_the_selected_sites_extras_and_they_are_saved(self):
        p, log = self.run_program(
            '[Sites]\nTitles=Grafana,Status,Build\n'
            'Urls=https://grafana.corp/d/1,https://status.corp/,https://build.corp/\n'
            'Style=/etc/wall/grafana.css,,\nHeaders="Authorization: Bearer %s",,\n' % TOKEN)
        self.menu(p, "Setup", "Sites")
        self.assertTrue(wait_for(lambda: windows_of(p.pid, "^Setup$"), 5), "the setup dialog did not open")
        time.sleep(0.5)
        shot("page-extras-setup-sites")
        x, y, w, h = self.extents(self.find(p, None, "Site list"))
        click(x + 40, y + 58)  # the second site's title: below the header and the first row
        self.press(p, pyatspi.ROLE_PUSH_BUTTON, "More\u2026")
        self.assertTrue(wait_for(lambda: windows_of(p.pid, "^More for Status$"), 5),
                        "no More dialog for Status: %s" % windows_of(p.pid, "More"))
        time.sleep(0.5)
        shot("page-extras-more-dialog")
        self.press(p, pyatspi.ROLE_TEXT, "Scroll px/s")
        keys("ctrl+a")
        xdotool("type", "--delay", "40", "150")
        self.press(p, pyatspi.ROLE_PUSH_BUTTON, "OK")
        self.assertTrue(wait_for(lambda: not windows_of(p.pid, "^More for Status$"), 5))
        self.press(p, pyatspi.ROLE_PUSH_BUTTON, "Ok")
        self.assertTrue(wait_for(lambda: "Scroll=,150," in self.home.read_settings(), 10), self.home.read_settings())
        saved = self.home.values()
        self.assertEqual(saved["Style"], "/etc/wall/grafana.css,,")
        self.assertEqual(saved["Headers"], '"Authorization: Bearer %s",,' % TOKEN)
        self.assertNotIn(TOKEN, log.text())


if __name__ == "__main__":
    unittest.main(verbosity=2)
