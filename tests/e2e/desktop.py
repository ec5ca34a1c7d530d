"""A desktop for end-to-end tests: a window manager (openbox) on the test's
display, the real program started in a fresh home, and what a person does
to it: the real pointer and keys (XTest through xdotool), widgets found in
the accessibility tree, colours read from the screen."""
import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import pyatspi

import screenshot

BINARY = os.environ.get("TC_BINARY", os.path.join(os.path.dirname(__file__), "../../build/tabcarousel"))
SHOTS = os.environ.get("TC_SHOTS")  # a folder to keep screenshots in, for a person to look at

# Where a page's own tree begins (in another process).
PAGE_ROLES = (pyatspi.ROLE_DOCUMENT_WEB, pyatspi.ROLE_DOCUMENT_FRAME, pyatspi.ROLE_SCROLL_PANE)
# A menu's entries: a submenu is a menu.
MENU_ROLES = (pyatspi.ROLE_MENU, pyatspi.ROLE_MENU_ITEM)


def role_text(role):
    """A role (or a tuple of them) as words, for messages."""
    if isinstance(role, tuple):
        return " or ".join(role_text(r) for r in role)
    return str(role).replace("ROLE_", "").replace("_", " ").lower()  # pyatspi's constant, not AT-SPI's name


def wait_for(condition, seconds=20.0, step=0.1):
    end = time.time() + seconds
    while time.time() < end:
        value = condition()
        if value:
            return value
        time.sleep(step)
    return condition()


def run(*args):
    return subprocess.run(list(args), capture_output=True, text=True).stdout


def xdotool(*args):
    subprocess.run(["xdotool"] + [str(a) for a in args], check=False)
    time.sleep(0.15)


def click(x, y, button=1):
    xdotool("mousemove", int(x), int(y))
    xdotool("click", button)


def keys(*names):
    xdotool("key", "--delay", "60", *names)


def shot(name):
    """Saves the screen to TC_SHOTS when that is set."""
    if SHOTS:
        os.makedirs(SHOTS, exist_ok=True)
        screenshot.grab(os.path.join(SHOTS, name + ".png"))


class WindowManager:
    """openbox on the test's display, for decorations and placement as on a
    real desktop."""

    def __init__(self):
        self.process = None

    def start(self):
        config = tempfile.mkdtemp(prefix="tc-openbox-")
        env = dict(os.environ, XDG_CONFIG_HOME=config, HOME=config)
        self.process = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        ok = wait_for(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"),
                      10)
        if not ok:
            raise RuntimeError("openbox did not start")

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)


class Pages:
    """A loopback web server for the test's own pages: name -> HTML."""

    def __init__(self, pages, port=0):
        self.pages = dict(pages)
        self.requests = []
        owner = self

        class Handler(BaseHTTPRequestHandler):
            def do_GET(self):
                owner.requests.append(self.path)
                body = owner.pages.get(self.path.lstrip("/").split("?")[0])
                if body is None:
                    self.send_response(404)
                    self.end_headers()
                    return
                data = body.encode("utf-8")
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def log_message(self, *args):
                pass

        self.server = ThreadingHTTPServer(("127.0.0.1", port), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def url(self, name):
        return "http://127.0.0.1:%d/%s" % (self.server.server_address[1], name)

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def coloured(name, colour):
    return "<title>%s</title><body style='margin:0;background:%s'></body>" % (name, colour)


class Home:
    """A fresh user: own home, config and runtime folders."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="tc-e2e-")
        self.env = dict(os.environ)
        self.env["HOME"] = self.root
        for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
            self.env.pop(name, None)
        runtime = os.path.join(self.root, "run")
        os.mkdir(runtime, 0o700)
        self.env["XDG_RUNTIME_DIR"] = runtime
        self.settings = os.path.join(self.root, ".config", "Quillon", "TabCarousel.conf")

    def write_settings(self, text):
        os.makedirs(os.path.dirname(self.settings), exist_ok=True)
        with open(self.settings, "w") as f:
            f.write(text)

    def read_settings(self):
        with open(self.settings) as f:
            return f.read()

    def values(self):
        """Every key=value of the settings file."""
        found = {}
        for line in self.read_settings().splitlines():
            if "=" in line and not line.startswith("["):
                key, value = line.split("=", 1)
                found[key] = value
        return found

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)


def windows_of(pid, name="Tab Carousel"):
    return run("xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name", name).split()


def frame_of(window):
    """The outer rectangle (decorations included) of a top-level window."""
    info = run("xwininfo", "-id", window)
    value = {}
    for line in info.splitlines():
        if ":" in line:
            key, _, rest = line.strip().partition(":")
            value[key] = rest.strip()
    x, y = int(value["Absolute upper-left X"]), int(value["Absolute upper-left Y"])
    left, top = int(value["Relative upper-left X"]), int(value["Relative upper-left Y"])
    extents = run("xprop", "-id", window, "_NET_FRAME_EXTENTS")
    right = bottom = 0
    if "=" in extents:
        _, right, _, bottom = [int(v) for v in extents.split("=")[1].split(",")]
    return x - left, y - top, int(value["Width"]) + left + right, int(value["Height"]) + top + bottom


def forget_ended_accessibility_bus():
    """Each test runs on a session bus of its own, whose accessibility bus
    names itself on the display's root window; the name outlives the bus and
    would lead the next program (and the engine's sandbox) to a folder that is
    gone. A desktop session never leaves one behind; the tests clear it."""
    run("xprop", "-root", "-remove", "AT_SPI_BUS")


class ProgramTest(unittest.TestCase):
    """Each test: a window manager, a fresh home, the program started in it."""

    wm = None

    @classmethod
    def setUpClass(cls):
        cls.wm = WindowManager()
        cls.wm.start()

    @classmethod
    def tearDownClass(cls):
        cls.wm.stop()

    def setUp(self):
        self.home = Home()
        self.processes = []
        self.servers = []

    def tearDown(self):
        for p in self.processes:
            if p.poll() is None:
                p.kill()
                p.wait()
        for server in self.servers:
            server.stop()
        self.home.cleanup()

    def serve(self, pages):
        server = Pages(pages)
        self.servers.append(server)
        return server

    def start(self, settings=None, args=(), env=None):
        if settings is not None:
            self.home.write_settings(settings)
        forget_ended_accessibility_bus()
        environment = dict(self.home.env, **(env or {}))
        p = subprocess.Popen([BINARY] + list(args), env=environment, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE)
        self.processes.append(p)
        self.assertTrue(wait_for(lambda: windows_of(p.pid) or p.poll() is not None), "no main window")
        self.assertIsNone(p.poll(), "the program ended at start")
        self.window = windows_of(p.pid)[0]
        time.sleep(0.5)
        return p

    def end(self, p, sig=signal.SIGTERM, code=0, seconds=2.0):
        """Sends a signal; the program must be gone within `seconds`."""
        sent = time.time()
        p.send_signal(sig)
        try:
            result = p.wait(timeout=seconds + 3)
        except subprocess.TimeoutExpired:
            self.fail("still running %.0f s after %s" % (time.time() - sent, signal.Signals(sig).name))
        self.assertLess(time.time() - sent, seconds + 1, "ended too late")
        self.assertEqual(result, code)

    # The accessibility tree -------------------------------------------------

    def accessibles(self, p, role=None, name=None, showing=False):
        """Widgets of the program, as (name, node), by role (one pyatspi.ROLE_* or a
        tuple) and name. Roles are compared as constants: their names differ
        between versions of AT-SPI ("push button" became "button")."""
        if isinstance(role, str) or (isinstance(role, tuple) and any(isinstance(r, str) for r in role)):
            raise TypeError("a role is a pyatspi.ROLE_* constant, not a name: %r" % (role,))
        found = []
        roles = role if isinstance(role, tuple) else (role,)

        def walk(node, depth):
            if depth > 40:
                return
            for i in range(node.childCount):
                try:
                    child = node.getChildAtIndex(i)
                    if child is None:
                        continue
                    if (role is None or child.getRole() in roles) and (name is None or child.name == name):
                        if not showing or child.getState().contains(pyatspi.STATE_SHOWING):
                            found.append((child.name, child))
                    # Pages (inside their scroll panes) have trees of their own, in other processes.
                    if child.getRole() not in PAGE_ROLES:
                        walk(child, depth + 1)
                except Exception:
                    continue

        for app in pyatspi.Registry.getDesktop(0):
            try:
                if app is not None and app.get_process_id() == p.pid:
                    walk(app, 0)
            except Exception:
                continue
        return found

    def find(self, p, role, name, seconds=10):
        nodes = wait_for(lambda: [n for _, n in self.accessibles(p, role, name, showing=True)], seconds)
        self.assertTrue(nodes, "no %s %r on screen" % (role_text(role), name))
        return nodes[0]

    @staticmethod
    def extents(node):
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return box.x, box.y, box.width, box.height

    def press(self, p, role, name):
        """Clicks a widget with the real pointer, at its middle."""
        x, y, w, h = self.extents(self.find(p, role, name))
        click(x + w // 2, y + h // 2)

    def menu(self, p, *path):
        """Opens the main menu with the Menu button and clicks through `path`."""
        self.press(p, pyatspi.ROLE_PUSH_BUTTON, "Menu")
        for i, item in enumerate(path):
            time.sleep(0.3)
            x, y, w, h = self.extents(self.find(p, MENU_ROLES, item))
            if i < len(path) - 1:
                xdotool("mousemove", x + w // 2, y + h // 2)  # a submenu opens under the pointer
            else:
                click(x + w // 2, y + h // 2)

    @staticmethod
    def selected(node):
        return node.getState().contains(pyatspi.STATE_SELECTED)
