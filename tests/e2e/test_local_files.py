#!/usr/bin/python3
"""End-to-end: a web page never shows the machine's own files, locked or not.
A page that opens a window on a local file, frames one, is sent to one by its
server, offers one for download, or has a link to one dragged onto it, is
clicked and dragged with the real pointer; the file's words never appear on
the screen or in the accessibility tree."""
import os
import sys
import threading
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import ProgramTest, PAGE_ROLES, click, shot, wait_for, xdotool  # noqa: E402

import pyatspi
import screenshot

SECRET = "PRIVATE-WORDS-OF-THE-KIOSK-USER"
GREEN = (0, 192, 0)

# The whole page is one button: a click anywhere on it lands.
BUTTON_PAGE = """<title>%(title)s</title>
<body style="margin:0">
<button id="b" style="position:fixed;inset:0;width:100%%;height:100%%;border:0;background:rgb(0,192,0);font-size:40px"
  onclick="fetch('/clicked');%(action)s">Open</button></body>"""

# A link to the file over the whole page, and an empty green drop zone below it.
DRAG_PAGE = """<title>Drag</title><body style="margin:0;background:rgb(0,192,0)"
  ondragstart="fetch('/dragstart')" ondragend="fetch('/dragend')">
<a id="l" href="%(file)s" style="display:block;height:120px;font-size:60px;background:#ccc">the file</a></body>"""


class Server:
    """A loopback server that answers with the test's pages, and sends
    `/redirect` to the local file."""

    def __init__(self, pages, file_url):
        self.requests = []
        owner = self

        class Handler(BaseHTTPRequestHandler):
            def do_GET(self):
                owner.requests.append(self.path)
                if self.path == "/redirect":
                    self.send_response(302)
                    self.send_header("Location", file_url)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                body = pages.get(self.path.lstrip("/"), "").encode()
                self.send_response(200 if body else 204)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def url(self, name):
        return "http://127.0.0.1:%d/%s" % (self.server.server_address[1], name)

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class LogLines:
    """The program's standard error, read as it comes."""

    def __init__(self, stream):
        self.lines = []
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for line in iter(stream.readline, b""):
            self.lines.append(line.decode("utf-8", "replace"))

    def has(self, words):
        return any(words in line for line in self.lines)


class LocalFilesTest(ProgramTest):

    def setUp(self):
        super().setUp()
        self.secret = os.path.join(self.home.root, "secret.txt")
        with open(self.secret, "w") as f:
            f.write((SECRET + "\n") * 50)
        self.file_url = "file://" + self.secret
        admin_dir = os.path.join(self.home.root, "etc")
        self.admin = os.path.join(admin_dir, "Quillon", "TabCarousel.conf")
        os.makedirs(os.path.dirname(self.admin))
        self.home.env["XDG_CONFIG_DIRS"] = admin_dir

    def run_page(self, pages, first, locked):
        server = Server(pages, self.file_url)
        self.servers.append(server)
        with open(self.admin, "w") as f:
            f.write("[Settings]\nLocked=%d\nFullScreen=%d\n" % (locked, locked))
        p = self.start("[Sites]\nTitles=Page\nUrls=%s\n" % server.url(first))
        log = LogLines(p.stderr)
        self.assertTrue(wait_for(lambda: "/" + first in server.requests, 30), "the page was never asked for")
        self.assertTrue(wait_for(lambda: self.page_shows(p, "Open") or self.page_shows(p, "the file"), 30),
                        "the page never showed")
        return p, server, log

    def page_texts(self, p):
        """Every name and text inside the program's pages."""
        texts = []

        def walk(node, depth):
            if node is None or depth > 30:
                return
            texts.append(node.name or "")
            try:
                texts.append(node.queryText().getText(0, -1))
            except Exception:
                pass
            for i in range(node.childCount):
                walk(node.getChildAtIndex(i), depth + 1)

        for _, document in self.accessibles(p, PAGE_ROLES):
            walk(document, 0)
        return texts

    def page_shows(self, p, words):
        return any(words in text for text in self.page_texts(p))

    def centre(self):
        x, y, w, h = [int(v) for v in self.window_box()]
        return x + w // 2, y + h // 2

    def below_centre(self):
        """A point of the page clear of the button's word."""
        x, y, w, h = [int(v) for v in self.window_box()]
        return x + w // 2, y + h * 3 // 4

    def window_box(self):
        out = dict(line.split("=") for line in
                   os.popen("xdotool getwindowgeometry --shell %s" % self.window).read().split())
        return out["X"], out["Y"], out["WIDTH"], out["HEIGHT"]

    def assert_no_file_shown(self, p, name):
        shot("local-files-" + name)
        self.assertFalse(self.page_shows(p, SECRET), "the file's words are in the accessibility tree")
        self.assertEqual(screenshot.pixel(*self.below_centre()), GREEN, "the page was replaced")
        self.assertIsNone(p.poll(), "the program ended")

    # window.open on a local file, clicked with the real pointer ---------------

    def check_window_open(self, locked):
        page = BUTTON_PAGE % {"title": "Open", "action": "window.open('%s')" % self.file_url}
        p, server, log = self.run_page({"page": page}, "page", locked)
        click(*self.centre())
        self.assertTrue(wait_for(lambda: "/clicked" in server.requests, 20), "the click never reached the page")
        refused = "asked for a window on " + self.file_url
        wait_for(lambda: log.has(refused) or self.page_shows(p, SECRET), 20)
        self.assert_no_file_shown(p, "window-open-%s" % ("locked" if locked else "unlocked"))
        self.assertTrue(log.has(refused), "no refusal in the log")
        self.end(p, seconds=20)

    def test_a_locked_kiosk_opens_no_window_on_a_local_file(self):
        self.check_window_open(locked=1)

    def test_an_unlocked_screen_opens_none_either(self):
        self.check_window_open(locked=0)

    def test_a_locked_kiosk_still_opens_a_window_on_a_web_page(self):
        pages = {"page": BUTTON_PAGE % {"title": "Open", "action": "window.open('/next')"},
                 "next": "<title>Next</title><body style='background:blue'>next page</body>"}
        p, server, _ = self.run_page(pages, "page", locked=1)
        click(*self.centre())
        self.assertTrue(wait_for(lambda: "/next" in server.requests, 20), "the web page's window was not shown")
        self.assertTrue(wait_for(lambda: self.page_shows(p, "next page"), 20))
        self.end(p, seconds=20)

    # Other ways to a local file ------------------------------------------------

    def test_frames_redirects_and_downloads_of_a_local_file_show_nothing(self):
        cases = {
            "frame": (BUTTON_PAGE % {"title": "Open", "action": ""}).replace(
                "</body>", "<iframe src='%s' style='position:fixed;left:0;top:0'></iframe></body>" % self.file_url),
            "download": BUTTON_PAGE % {"title": "Open", "action":
                                       "var a=document.createElement('a');a.href='%s';a.download='x.txt';"
                                       "document.body.appendChild(a);a.click()" % self.file_url},
            "go": BUTTON_PAGE % {"title": "Open", "action": "location.href='/redirect'"},
        }
        for name in ("frame", "download", "go"):
            with self.subTest(name):
                p, server, _ = self.run_page(cases, name, locked=1)
                click(*self.centre())
                self.assertTrue(wait_for(lambda: "/clicked" in server.requests, 20))
                if name == "go":
                    self.assertTrue(wait_for(lambda: "/redirect" in server.requests, 20))
                # The engine's refusal has no event of its own: the page is read
                # again until it has had every chance to change.
                self.assertFalse(wait_for(lambda: self.page_shows(p, SECRET), 5))
                self.assert_no_file_shown(p, name)
                self.end(p, seconds=20)
                self.processes.remove(p)

    def test_a_link_to_a_local_file_dragged_onto_the_page_shows_nothing(self):
        p, server, _ = self.run_page({"drag": DRAG_PAGE % {"file": self.file_url}}, "drag", locked=1)
        x, y, w, h = [int(v) for v in self.window_box()]
        link = self.find_link(p)
        lx, ly, lw, lh = self.extents(link)
        xdotool("mousemove", lx + 20, ly + lh // 2)
        xdotool("mousedown", 1)
        for step in range(1, 11):
            xdotool("mousemove", lx + 20 + step * 10, ly + lh // 2 + step * (h // 30))
        xdotool("mouseup", 1)
        self.assertTrue(wait_for(lambda: "/dragend" in server.requests, 20), "the link was never dragged")
        self.assertFalse(wait_for(lambda: self.page_shows(p, SECRET), 5))
        self.assert_no_file_shown(p, "drag")
        self.end(p, seconds=20)

    def find_link(self, p):
        links = wait_for(lambda: [n for _, n in self.accessibles(p, PAGE_ROLES)], 20)
        found = []

        def walk(node, depth):
            if node is None or depth > 30:
                return
            if node.getRole() == pyatspi.ROLE_LINK:
                found.append(node)
            for i in range(node.childCount):
                walk(node.getChildAtIndex(i), depth + 1)

        for document in links:
            walk(document, 0)
        self.assertTrue(found, "no link on the page")
        return found[0]


if __name__ == "__main__":
    unittest.main(verbosity=2)
