#!/usr/bin/python3
"""End-to-end tests of what pages may do in the real program. Pages that try
to open windows of the engine's own (print, file and colour choosers, full
screen, the context menu's new windows) or to save files, shown under a window
manager: the program keeps its one window as it was and still ends cleanly.
What pages may keep: cookies outlive the program, in the user's folders. And
where they run: in the engine's sandbox, or without it where it cannot start."""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import (ProgramTest, all_windows, descendants, geometry, holds, run, wait_for,  # noqa: E402
                     web_processes)

import pyatspi  # noqa: E402

GEOMETRY = {"X": 60, "Y": 40, "WIDTH": 900, "HEIGHT": 500}
# How long nothing may happen after a page's last step, for what no later event would show.
QUIET = 3

# A button over the whole page, so that a click in the middle of the window
# hits it. Each page tells the server it has loaded (/ready), that the click
# reached it (/clicked) and that its request to the engine has been made (/asked).
BUTTON = ("<button id=b style='position:fixed;left:0;top:0;width:100%;height:100%;margin:0' "
          "onclick=\"fetch('/clicked'); {}; fetch('/asked')\">press</button>")
READY = "<body onload=\"fetch('/ready')\">"

# Each page, and whether the window is clicked (a user gesture) once it has loaded.
PAGES = [
    ("print_on_load", "<title>print</title><body onload=\"fetch('/ready'); window.print(); fetch('/asked')\">"
     "printing", False),
    ("print_on_click", "<title>print</title>" + READY + BUTTON.format("window.print()"), True),
    ("file_chooser", "<title>file</title>" + READY + "<input type=file id=f style='display:none'>" +
     BUTTON.format("document.getElementById('f').click()"), True),
    ("colour_chooser", "<title>colour</title>" + READY + "<input type=color id=c onclick=\"fetch('/clicked')\" "
     "style='position:fixed;left:0;top:0;width:100%;height:100%'><script>document.getElementById('c')"
     ".addEventListener('click', () => setTimeout(() => fetch('/asked')))</script>", True),
    ("full_screen", "<title>full</title>" + READY +
     # Not every engine's request gives a promise back, and one that keeps
     # full screen from pages may offer no request at all: either way it was asked.
     BUTTON.format("try { var e = document.documentElement; "
                   "var r = (e.requestFullscreen || e.webkitRequestFullscreen).call(e); "
                   "if (r && r.catch) r.catch(function () {}); } catch (x) {}"),
     True),
]


class HostilePages(ProgramTest):
    def start_at(self, url):
        """The program as a fresh user starts it, with this page as its one site."""
        return self.start("[Sites]\nTitles=Hostile\nUrls=%s\n[Forms]\nfrmMainTop=%d\nfrmMainLeft=%d\n"
                          "frmMainWidth=%d\nfrmMainHeight=%d\n"
                          % (url, GEOMETRY["Y"], GEOMETRY["X"], GEOMETRY["WIDTH"], GEOMETRY["HEIGHT"]))

    def click_middle(self):
        run("xdotool", "mousemove", "--window", self.window, str(GEOMETRY["WIDTH"] // 2),
            str(GEOMETRY["HEIGHT"] * 2 // 3), "click", "1")

    def assert_one_window_as_it_was(self, p, before):
        window = self.window
        self.assertTrue(holds(lambda: all_windows(p.pid) == [window] and geometry(window) == before, QUIET),
                        (all_windows(p.pid), geometry(window), before))

    def test_pages_open_no_window_and_leave_the_main_window_as_it_was(self):
        for name, html, click in PAGES:
            with self.subTest(page=name):
                server = self.serve({name: html})
                p = self.start_at(server.url(name))
                self.assertTrue(wait_for(lambda: server.count("ready"), 30), server.requests)
                before = geometry(self.window)
                if click:
                    self.click_middle()
                    self.assertTrue(wait_for(lambda: server.count("clicked"), 30), "the click did not reach the page")
                self.assertTrue(wait_for(lambda: server.count("asked"), 30), server.requests)
                self.assert_one_window_as_it_was(p, before)
                self.end(p)

    def test_a_download_saves_nothing(self):
        def payload(handler):
            return 200, {"Content-Type": "application/octet-stream",
                         "Content-Disposition": "attachment; filename=payload.bin"}, b"\0binary\0" * 100

        server = self.serve({"": "<title>download</title><body onload=\"fetch('/ready')\"><a href='/payload' "
                                 "style='position:fixed;left:0;top:0;width:100%;height:100%'>payload</a>",
                             "payload": payload})
        p = self.start_at(server.url())
        self.assertTrue(wait_for(lambda: server.count("ready"), 30), server.requests)
        before = geometry(self.window)
        self.click_middle()
        self.assertTrue(wait_for(lambda: server.count("payload"), 30), "the link was not followed")

        def saved():
            return [os.path.join(folder, name) for folder, _, names in os.walk(self.home.root)
                    for name in names if name.startswith("payload")]

        self.assertTrue(holds(lambda: saved() == [], QUIET), saved())
        self.assert_one_window_as_it_was(p, before)
        self.end(p)

    def menu_items(self, p):
        """The captions of the program's context menu items on screen."""
        roles = (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM)
        return [name for name, _ in self.accessibles(p, roles, showing=True)]

    def test_the_context_menu_offers_no_window_file_or_inspector(self):
        image = ("data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' width='10' height='10'%3E"
                 "%3Crect width='10' height='10' fill='red'/%3E%3C/svg%3E")
        html = ("<title>menu</title><body onload=\"fetch('/ready')\">"
                "<a href='other.html' style='position:fixed;left:0;top:0;width:33%;height:100%'>a link</a>"
                "<img src=\"" + image + "\" style='position:fixed;left:33%;top:0;width:33%;height:100%'>"
                "<p style='position:fixed;left:66%;top:0;width:34%;margin:0'>plain text</p>")
        server = self.serve({"menu": html})
        p = self.start_at(server.url("menu"))
        self.assertTrue(wait_for(lambda: server.count("ready"), 30), server.requests)
        # Where each menu is opened, and one caption it must still offer.
        for x, kept in [(GEOMETRY["WIDTH"] // 6, "Copy Link"), (GEOMETRY["WIDTH"] // 2, "Copy Image"),
                        (GEOMETRY["WIDTH"] * 5 // 6, "Reload")]:
            with self.subTest(x=x):
                run("xdotool", "mousemove", "--window", self.window, str(x), str(GEOMETRY["HEIGHT"] // 2), "click", "3")
                items = wait_for(lambda: self.menu_items(p), 10)
                run("xdotool", "key", "Escape")
                wait_for(lambda: not self.menu_items(p), 10)
                self.assertTrue(any(name.startswith(kept) for name in items), items)
                for word in ["Window", "Download", "Save", "Inspect", "Print", "Full", "Emoji", "Learn", "Font"]:
                    self.assertFalse([name for name in items if word.lower() in name.lower()], items)
        self.assertEqual(all_windows(p.pid), [self.window])
        self.end(p)


def cookie_page(handler):
    """A page that sets a cookie for a day on a first visit and says whether it got one."""
    known = "visited=1" in (handler.headers.get("Cookie") or "")
    headers = {"Content-Type": "text/html"}
    if not known:
        headers["Set-Cookie"] = "visited=1; Max-Age=86400; Path=/"
    return 200, headers, b"<title>%s</title>" % (b"has-cookie" if known else b"no-cookie")


class WebsiteData(ProgramTest):
    """What sites keep in the engine (cookies) outlives the program."""

    def setUp(self):
        super().setUp()
        self.server = self.serve({"": cookie_page})

    def title_after_a_run(self):
        """The title a site still called "New" takes from the page, through the settings file."""
        asked = len(self.server.requests)
        p = self.start("[Sites]\nTitles=New\nUrls=%s\n" % self.server.url())
        self.assertTrue(wait_for(lambda: len(self.server.requests) > asked, 30), "the page was not asked for")
        self.assertTrue(wait_for(lambda: self.bus.site_titles() != ["New"], 30), self.bus.prop("Sites"))
        self.end(p)
        with open(self.home.settings) as f:
            return [line for line in f.read().splitlines() if line.startswith("Titles=")]

    def test_a_cookie_set_in_one_run_is_sent_in_the_next(self):
        self.assertEqual(self.title_after_a_run(), ["Titles=no-cookie"])
        self.assertEqual(self.title_after_a_run(), ["Titles=has-cookie"])
        data = os.path.join(self.home.root, ".local", "share", "Quillon", "TabCarousel")
        cache = os.path.join(self.home.root, ".cache", "Quillon", "TabCarousel")
        for folder in (data, cache):
            self.assertEqual(os.stat(folder).st_mode & 0o777, 0o700, folder)
        self.assertTrue(os.path.exists(os.path.join(data, "cookies.sqlite")))

    def test_the_folders_follow_the_xdg_variables(self):
        self.home.env["XDG_DATA_HOME"] = os.path.join(self.home.root, "data")
        self.home.env["XDG_CACHE_HOME"] = os.path.join(self.home.root, "cache")
        self.assertEqual(self.title_after_a_run(), ["Titles=no-cookie"])
        self.assertTrue(os.path.exists(os.path.join(self.home.root, "data", "Quillon", "TabCarousel",
                                                    "cookies.sqlite")))
        self.assertTrue(os.path.isdir(os.path.join(self.home.root, "cache", "Quillon", "TabCarousel")))
        self.assertFalse(os.path.exists(os.path.join(self.home.root, ".local", "share", "Quillon")))

    def test_sites_still_load_where_the_data_folder_cannot_be_made(self):
        data = os.path.join(self.home.root, "data")
        os.mkdir(data)
        with open(os.path.join(data, "Quillon"), "w") as f:
            f.write("a file where the program's folder would go")
        self.home.env["XDG_DATA_HOME"] = data
        self.assertEqual(self.title_after_a_run(), ["Titles=no-cookie"])
        self.assertEqual(self.title_after_a_run(), ["Titles=no-cookie"])


def own_pid_namespace(pid):
    """Whether the process has a process-id namespace of its own (as in the engine's sandbox)."""
    with open("/proc/%d/status" % pid) as f:
        nspid = [line for line in f if line.startswith("NSpid:")][0]
    return len(nspid.split()) > 2


def bubblewrap_works(prefix=()):
    result = subprocess.run(list(prefix) + ["/usr/bin/bwrap", "--ro-bind", "/", "/", "--unshare-pid",
                                            "--unshare-net", "/bin/true"], capture_output=True)
    return result.returncode == 0


# Runs a program where no namespace can be made, as in a container without
# user namespaces: a user namespace of its own whose limits are all 0.
NO_NAMESPACES = ["unshare", "--user", "--map-root-user", "sh", "-c",
                 "for n in user pid net ipc uts mnt cgroup; do echo 0 > /proc/sys/user/max_${n}_namespaces; done;"
                 " exec \"$0\" \"$@\""]


class Sandbox(ProgramTest):
    """Web processes run in the engine's sandbox where bubblewrap works, and
    without it, said once in the log, where it does not; sites load either way."""

    def run_two_sites(self, prefix=()):
        """Starts the program on two local pages, lets them load, ends it; its web processes and its log."""
        urls = [self.home.page("one", "<title>first-page</title>"), self.home.page("two", "<title>second</title>")]
        # Every load in the log, read where the bus may be out of reach (in a namespace of its own).
        p = self.start("[Sites]\nTitles=New,Two\nUrls=%s\n" % ",".join(urls), args=["--verbose"], prefix=prefix)
        self.assertTrue(wait_for(lambda: self.log_of(p).count("): loaded") >= 2, 30), self.log_of(p))
        self.assertTrue(wait_for(lambda: len(web_processes(p.pid)) >= 2, 30), descendants(p.pid))
        sandboxed = [own_pid_namespace(pid) for pid in web_processes(p.pid)]
        self.end(p)
        with open(self.home.settings) as f:
            titles = [line for line in f.read().splitlines() if line.startswith("Titles=")]
        return titles, sandboxed, self.log_of(p)

    def test_pages_run_in_the_sandbox_where_bubblewrap_works(self):
        if not bubblewrap_works():
            self.skipTest("bubblewrap cannot make namespaces on this machine")
        titles, sandboxed, log = self.run_two_sites()
        self.assertEqual(titles, ["Titles=first-page,Two"])
        self.assertTrue(sandboxed)
        self.assertTrue(all(sandboxed), sandboxed)
        self.assertNotIn("without the engine's sandbox", log)

    def test_pages_run_without_the_sandbox_where_bubblewrap_cannot_start(self):
        if subprocess.run(NO_NAMESPACES[:3] + ["true"]).returncode != 0:
            self.skipTest("no user namespace to take the namespaces away in")
        self.assertFalse(bubblewrap_works(NO_NAMESPACES))
        titles, sandboxed, log = self.run_two_sites(NO_NAMESPACES)
        self.assertEqual(titles, ["Titles=first-page,Two"])
        self.assertTrue(sandboxed)
        self.assertFalse(any(sandboxed), sandboxed)
        self.assertEqual(log.count("Web pages run without the engine's sandbox"), 1, log)


if __name__ == "__main__":
    unittest.main(verbosity=2)
