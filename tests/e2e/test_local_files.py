#!/usr/bin/python3
"""End-to-end: a web page never shows the machine's own files, locked or not.
A page that opens a window on a local file, frames one, is sent to one by its
server, offers one for download, or has a link to one dragged onto it, is
clicked and dragged with the real pointer; the file's words never appear on
the screen or in the accessibility tree."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import ProgramTest, PAGE_ROLES, click, geometry, holds, shot, wait_for, walk_tree, xdotool  # noqa: E402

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
        """The program on the page `first` of `pages`, whose /redirect sends to the local file;
        the program, the server and whether the program's log holds some words."""
        redirect = lambda handler: (302, {"Location": self.file_url}, b"")  # noqa: E731
        server = self.serve(dict(pages, redirect=redirect))
        with open(self.admin, "w") as f:
            f.write("[Settings]\nLocked=%d\nFullScreen=%d\n" % (locked, locked))
        p = self.start("[Sites]\nTitles=Page\nUrls=%s\n" % server.url(first))
        log = lambda words: words in self.log_of(p)  # noqa: E731
        self.assertTrue(wait_for(lambda: "/" + first in server.requests, 30), "the page was never asked for")
        self.assertTrue(wait_for(lambda: self.page_shows(p, "Open") or self.page_shows(p, "the file"), 30),
                        "the page never showed")
        return p, server, log

    def page_texts(self, p):
        """Every name and text inside the program's pages."""
        nodes = []
        for _, document in self.accessibles(p, PAGE_ROLES):
            nodes.append(document)
            walk_tree(document, lambda node: True, (), nodes)
        texts = []
        for node in nodes:
            texts.append(node.name or "")
            try:
                texts.append(node.queryText().getText(0, -1))
            except Exception:
                pass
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
        return geometry(self.window)

    def assert_no_file_shown(self, p, name):
        shot("local-files-" + name)
        self.assertFalse(self.page_shows(p, SECRET), "the file's words are in the accessibility tree")
        # The page stays, or, where the engine tells of its refusal (WebKitGTK
        # 2.5x does), the program's page says the load was refused.
        refused = self.page_shows(p, "This page cannot be shown")
        if not refused:
            self.assertEqual(screenshot.pixel(*self.below_centre()), GREEN, "the page was replaced:\n" + self.log_of(p))
        self.assertIsNone(p.poll(), "the program ended")

    # window.open on a local file, clicked with the real pointer ---------------

    def check_window_open(self, locked):
        page = BUTTON_PAGE % {"title": "Open", "action": "window.open('%s')" % self.file_url}
        p, server, log = self.run_page({"page": page}, "page", locked)
        click(*self.centre())
        self.assertTrue(wait_for(lambda: "/clicked" in server.requests, 20), "the click never reached the page")
        refused = "asked for a window on " + self.file_url
        wait_for(lambda: log(refused) or self.page_shows(p, SECRET), 20)
        self.assert_no_file_shown(p, "window-open-%s" % ("locked" if locked else "unlocked"))
        self.assertTrue(log(refused), "no refusal in the log")
        self.end(p)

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
        self.end(p)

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
                self.assertTrue(holds(lambda: not self.page_shows(p, SECRET), 5))
                self.assert_no_file_shown(p, name)
                self.end(p)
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
        self.assertTrue(holds(lambda: not self.page_shows(p, SECRET), 5))
        self.assert_no_file_shown(p, "drag")
        self.end(p)

    def find_link(self, p):
        documents = wait_for(lambda: [n for _, n in self.accessibles(p, PAGE_ROLES)], 20)
        found = []
        for document in documents or []:
            walk_tree(document, lambda node: node.getRole() == pyatspi.ROLE_LINK, (), found)
        self.assertTrue(found, "no link on the page")
        return found[0]


if __name__ == "__main__":
    unittest.main(verbosity=2)
