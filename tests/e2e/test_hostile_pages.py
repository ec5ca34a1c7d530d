#!/usr/bin/python3
"""End-to-end tests of what pages may do in the real program. Pages that try
to open windows of the engine's own (print, file and colour choosers, full
screen, the context menu's new windows) or to save files, shown under a window
manager: the program keeps its one window as it was and still ends cleanly.
What pages may keep: cookies outlive the program, in the user's folders. And
where they run: in the engine's sandbox, or without it where it cannot start."""
import http.server
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import WindowManager, wait_for  # noqa: E402

import pyatspi

BINARY = os.environ.get("TC_BINARY", os.path.join(os.path.dirname(__file__), "../../build/tabcarousel"))
GEOMETRY = {"X": 60, "Y": 40, "WIDTH": 900, "HEIGHT": 500}


def visible_windows(pid):
    """Every visible top-level window of the process, whatever its title."""
    found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid)],
                           capture_output=True, text=True)
    return found.stdout.split()


def main_windows(pid):
    found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name", "Tab Carousel"],
                           capture_output=True, text=True)
    return found.stdout.split()


def geometry(window):
    text = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True).stdout
    values = dict(line.split("=") for line in text.split())
    return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))


class Home:
    """A fresh user: own home, config and runtime folders."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="tc-e2e-")
        self.env = dict(os.environ)
        self.env["HOME"] = self.root
        for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
            self.env.pop(name, None)
        # Menu captions as the tests read them.
        self.env["LC_ALL"] = "C.UTF-8"
        self.env.pop("LANGUAGE", None)
        runtime = os.path.join(self.root, "run")
        os.mkdir(runtime, 0o700)
        self.env["XDG_RUNTIME_DIR"] = runtime
        self.settings = os.path.join(self.root, ".config", "Quillon", "TabCarousel.conf")

    def write_settings(self, text):
        os.makedirs(os.path.dirname(self.settings), exist_ok=True)
        with open(self.settings, "w") as f:
            f.write(text)

    def page(self, name, html):
        folder = os.path.join(self.root, "pages")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, name + ".html")
        with open(path, "w") as f:
            f.write(html)
        return "file://" + path

    def start(self):
        return subprocess.Popen([BINARY], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)


# Full screen and new windows are a window manager's business: without one
# a request to fill the screen changes nothing that could be seen.
window_manager = None


def setUpModule():
    global window_manager
    window_manager = WindowManager()
    window_manager.start()


def tearDownModule():
    window_manager.stop()


# A button over the whole page, so that a click in the middle of the window hits it.
BUTTON = ("<button id=b style='position:fixed;left:0;top:0;width:100%;height:100%;margin:0' "
          "onclick=\"{}\">press</button>")

# Each page, and whether the window is clicked (a user gesture) once it has loaded.
PAGES = [
    ("print_on_load", "<title>print</title><body onload='window.print()'>printing", False),
    ("print_on_click", "<title>print</title>" + BUTTON.format("window.print()"), True),
    ("file_chooser", "<title>file</title><input type=file id=f style='display:none'>" +
     BUTTON.format("document.getElementById('f').click()"), True),
    ("colour_chooser", "<title>colour</title><input type=color id=c style='position:fixed;left:0;top:0;"
     "width:100%;height:100%'>", True),
    ("full_screen", "<title>full</title>" + BUTTON.format("document.documentElement.requestFullscreen()"), True),
]


class HostilePages(unittest.TestCase):
    def setUp(self):
        self.homes = []
        self.processes = []

    def tearDown(self):
        for p in self.processes:
            if p.poll() is None:
                p.kill()
                p.wait()
        for home in self.homes:
            home.cleanup()

    def start(self, name, html):
        """The program as a fresh user starts it, with this page as its one site."""
        home = Home()
        return self.start_at(home.page(name, html), home)

    def start_at(self, url, home):
        self.homes.append(home)
        home.write_settings("[Sites]\nTitles=Hostile\nUrls=%s\n[Forms]\nfrmMainTop=%d\nfrmMainLeft=%d\n"
                            "frmMainWidth=%d\nfrmMainHeight=%d\n"
                            % (url, GEOMETRY["Y"], GEOMETRY["X"], GEOMETRY["WIDTH"], GEOMETRY["HEIGHT"]))
        p = home.start()
        self.processes.append(p)
        self.assertTrue(wait_for(lambda: main_windows(p.pid)), "the main window did not appear")
        return p

    def close(self, p):
        p.send_signal(signal.SIGTERM)
        try:
            self.assertEqual(p.wait(timeout=5), 0)
        except subprocess.TimeoutExpired:
            self.fail("SIGTERM did not end the program")

    def click_middle(self, window):
        subprocess.run(["xdotool", "mousemove", "--window", window, str(GEOMETRY["WIDTH"] // 2),
                        str(GEOMETRY["HEIGHT"] * 2 // 3), "click", "1"])

    def test_pages_open_no_window_and_leave_the_main_window_as_it_was(self):
        for name, html, click in PAGES:
            with self.subTest(page=name):
                p = self.start(name, html)
                try:
                    window = main_windows(p.pid)[0]
                    time.sleep(2)  # loaded, and a print on load asked for
                    before = geometry(window)
                    if click:
                        self.click_middle(window)
                    time.sleep(3)
                    self.assertEqual(visible_windows(p.pid), [window])
                    self.assertEqual(geometry(window), before)
                    self.close(p)
                finally:
                    if p.poll() is None:
                        p.kill()
                        p.wait()

    def test_a_download_saves_nothing(self):
        class Server(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                if self.path == "/payload":
                    body = b"\0binary\0" * 100
                    self.send_response(200)
                    self.send_header("Content-Type", "application/octet-stream")
                    self.send_header("Content-Disposition", "attachment; filename=payload.bin")
                else:
                    body = (b"<title>download</title><a href='/payload' style='position:fixed;left:0;top:0;"
                            b"width:100%;height:100%'>payload</a>")
                    self.send_response(200)
                    self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Server)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        home = Home()
        p = self.start_at("http://127.0.0.1:%d/" % server.server_address[1], home)
        window = main_windows(p.pid)[0]
        time.sleep(2)
        self.click_middle(window)
        time.sleep(3)
        saved = [os.path.join(folder, name) for folder, _, names in os.walk(home.root)
                 for name in names if name.startswith("payload")]
        self.assertEqual(saved, [])
        self.assertEqual(visible_windows(p.pid), [window])
        self.close(p)

    def menu_items(self, p):
        """The captions of the program's context menu items on screen."""
        found = []

        def walk(node):
            for i in range(node.childCount):
                try:
                    child = node.getChildAtIndex(i)
                    if child is None:
                        continue
                    if child.getRole() in (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM) and \
                            child.getState().contains(pyatspi.STATE_SHOWING):
                        found.append(child.name)
                    walk(child)
                except Exception:  # the pages' own trees live in other processes
                    continue

        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == p.pid:
                walk(app)
        return found

    def test_the_context_menu_offers_no_window_file_or_inspector(self):
        image = ("data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' width='10' height='10'%3E"
                 "%3Crect width='10' height='10' fill='red'/%3E%3C/svg%3E")
        html = ("<title>menu</title>"
                "<a href='other.html' style='position:fixed;left:0;top:0;width:33%;height:100%'>a link</a>"
                "<img src=\"" + image + "\" style='position:fixed;left:33%;top:0;width:33%;height:100%'>"
                "<p style='position:fixed;left:66%;top:0;width:34%;margin:0'>plain text</p>")
        p = self.start("menu", html)
        window = main_windows(p.pid)[0]
        time.sleep(2)
        # Where each menu is opened, and one caption it must still offer.
        for x, kept in [(GEOMETRY["WIDTH"] // 6, "Copy Link"), (GEOMETRY["WIDTH"] // 2, "Copy Image"),
                        (GEOMETRY["WIDTH"] * 5 // 6, "Reload")]:
            with self.subTest(x=x):
                subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(GEOMETRY["HEIGHT"] // 2),
                                "click", "3"])
                items = wait_for(lambda: self.menu_items(p), 5)
                subprocess.run(["xdotool", "key", "Escape"])
                wait_for(lambda: not self.menu_items(p), 5)
                self.assertTrue(any(name.startswith(kept) for name in items), items)
                for word in ["Window", "Download", "Save", "Inspect", "Print", "Full", "Emoji", "Learn", "Font"]:
                    self.assertFalse([name for name in items if word.lower() in name.lower()], items)
        self.assertEqual(visible_windows(p.pid), [window])
        self.close(p)


class CookieServer(http.server.BaseHTTPRequestHandler):
    """A page that sets a cookie for a day on a first visit and says whether it got one."""

    def do_GET(self):
        known = "visited=1" in (self.headers.get("Cookie") or "")
        body = b"<title>%s</title>" % (b"has-cookie" if known else b"no-cookie")
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        if not known:
            self.send_header("Set-Cookie", "visited=1; Max-Age=86400; Path=/")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class WebsiteData(unittest.TestCase):
    """What sites keep in the engine (cookies) outlives the program."""

    def setUp(self):
        self.home = Home()
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), CookieServer)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.url = "http://127.0.0.1:%d/" % self.server.server_address[1]
        self.processes = []

    def tearDown(self):
        for p in self.processes:
            if p.poll() is None:
                p.kill()
                p.wait()
        self.server.shutdown()
        self.server.server_close()
        self.home.cleanup()

    def title_after_a_run(self):
        """The title a site still called "New" takes from the page, through the settings file."""
        self.home.write_settings("[Sites]\nTitles=New\nUrls=%s\n" % self.url)
        p = self.home.start()
        self.processes.append(p)
        self.assertTrue(wait_for(lambda: main_windows(p.pid)), "the main window did not appear")
        time.sleep(3)
        p.send_signal(signal.SIGTERM)
        self.assertEqual(p.wait(timeout=20), 0)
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


def descendants(pid):
    """Every process below `pid`, by process id, with its name."""
    children, names = {}, {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                line = f.read()
        except OSError:
            continue
        name = line[line.index("(") + 1:line.rindex(")")]
        fields = line[line.rindex(")") + 2:].split()
        if fields[0] != "Z":
            children.setdefault(int(fields[1]), []).append(int(entry))
            names[int(entry)] = name
    found, todo = {}, list(children.get(pid, []))
    while todo:
        p = todo.pop()
        found[p] = names[p]
        todo += children.get(p, [])
    return found


def own_pid_namespace(pid):
    """Whether the process has a process-id namespace of its own (as in the engine's sandbox)."""
    with open("/proc/%d/status" % pid) as f:
        nspid = [line for line in f if line.startswith("NSpid:")][0]
    return len(nspid.split()) > 2


def bubblewrap_works(prefix=()):
    run = subprocess.run(list(prefix) + ["/usr/bin/bwrap", "--ro-bind", "/", "/", "--unshare-pid", "--unshare-net",
                                         "/bin/true"], capture_output=True)
    return run.returncode == 0


# Runs a program where no namespace can be made, as in a container without
# user namespaces: a user namespace of its own whose limits are all 0.
NO_NAMESPACES = ["unshare", "--user", "--map-root-user", "sh", "-c",
                 "for n in user pid net ipc uts mnt cgroup; do echo 0 > /proc/sys/user/max_${n}_namespaces; done;"
                 " exec \"$0\""]


class Sandbox(unittest.TestCase):
    """Web processes run in the engine's sandbox where bubblewrap works, and
    without it, said once in the log, where it does not; sites load either way."""

    def setUp(self):
        self.home = Home()
        self.process = None

    def tearDown(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.home.cleanup()

    def run_two_sites(self, prefix=()):
        """Starts the program on two local pages, lets them load, ends it; its web processes and its log."""
        urls = [self.home.page("one", "<title>first-page</title>"), self.home.page("two", "<title>second</title>")]
        self.home.write_settings("[Sites]\nTitles=New,Two\nUrls=%s\n" % ",".join(urls))
        log = os.path.join(self.home.root, "log")
        with open(log, "w") as err:
            self.process = subprocess.Popen(list(prefix) + [BINARY], env=self.home.env, stdout=subprocess.DEVNULL,
                                            stderr=err)
        self.assertTrue(wait_for(lambda: main_windows(self.process.pid)), "the main window did not appear")
        time.sleep(4)
        web = [p for p, name in descendants(self.process.pid).items() if name == "WebKitWebProces"]
        sandboxed = [own_pid_namespace(p) for p in web]
        self.process.send_signal(signal.SIGTERM)
        self.assertEqual(self.process.wait(timeout=20), 0)
        with open(self.home.settings) as f:
            titles = [line for line in f.read().splitlines() if line.startswith("Titles=")]
        with open(log) as f:
            return titles, sandboxed, f.read()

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
