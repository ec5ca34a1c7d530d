"""A desktop for end-to-end tests: a window manager (openbox) on the test's
display, the real program started in a fresh home, and what a person does
to it: the real pointer and keys (XTest through xdotool), widgets found in
the accessibility tree, colours read from the screen. Every end-to-end file
takes its fixtures from here: the home, the loopback server, the log, the
control bus (bus.py) and the program's processes (processes.py)."""
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import pyatspi

import screenshot
from bus import Bus  # noqa: F401  (the tests take it from here)
from pages import Pages, coloured  # noqa: F401
from processes import alive, descendants, finish, running, web_processes, with_home  # noqa: F401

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


def holds(condition, seconds, step=0.1):
    """Whether `condition` stays true for `seconds`: for what must not happen
    after an event, which no later event would tell."""
    end = time.time() + seconds
    while time.time() < end:
        if not condition():
            return False
        time.sleep(step)
    return bool(condition())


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


def record_figure(name, value):
    """Keeps a speed figure for bench/figures.py (in TC_FIGURES when that is set)."""
    path = os.environ.get("TC_FIGURES")
    if not path:
        return
    figures = {}
    if os.path.exists(path):
        with open(path) as f:
            figures = json.load(f)
    figures[name] = value
    with open(path, "w") as f:
        json.dump(figures, f)


def shot(name):
    """Saves the screen to TC_SHOTS when that is set."""
    if SHOTS:
        os.makedirs(SHOTS, exist_ok=True)
        screenshot.grab(os.path.join(SHOTS, name + ".png"))


def walk_tree(node, wanted, stop, found, depth=0):
    """Every node below `node` that is `wanted`, not below a node of a role in `stop`."""
    if depth > 40:
        return
    for i in range(node.childCount):
        try:
            child = node.getChildAtIndex(i)
            if child is None:
                continue
            if wanted(child):
                found.append(child)
            if child.getRole() not in stop:
                walk_tree(child, wanted, stop, found, depth + 1)
        except Exception:  # a node gone meanwhile
            continue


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


class Home:
    """A fresh user: own home, config and runtime folders (no runtime folder
    where the test is about living without one), captions in English."""

    def __init__(self, runtime=True):
        self.root = tempfile.mkdtemp(prefix="tc-e2e-")
        self.env = dict(os.environ)
        self.env["HOME"] = self.root
        for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "LANGUAGE"):
            self.env.pop(name, None)
        self.env["LC_ALL"] = "C.UTF-8"  # menu captions as the tests read them
        if runtime:
            folder = os.path.join(self.root, "run")
            os.mkdir(folder, 0o700)
            self.env["XDG_RUNTIME_DIR"] = folder
        self.folder = os.path.join(self.root, ".config", "Quillon")
        self.settings = os.path.join(self.folder, "TabCarousel.conf")
        self.logs = []

    def write(self, path, text):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)

    def write_settings(self, text):
        self.write(self.settings, text)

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

    def page(self, name, html):
        """A page as a local file; its file:// address."""
        path = os.path.join(self.root, "pages", name + ".html")
        self.write(path, html)
        return "file://" + path

    def launch(self, args=(), binary=BINARY, env=None, prefix=()):
        """The program started in this home, its standard error in a file of its own (p.log)."""
        log = os.path.join(self.root, "log-%d.txt" % len(self.logs))
        self.logs.append(log)
        with open(log, "w") as err:
            p = subprocess.Popen(list(prefix) + [binary] + list(args), env=dict(self.env, **(env or {})),
                                 stdout=subprocess.DEVNULL, stderr=err)
        p.log = log
        return p

    def log_text(self):
        """What every program started here has logged so far."""
        text = ""
        for log in self.logs:
            with open(log, encoding="utf-8", errors="replace") as f:
                text += f.read()
        return text

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)


def log_of(p):
    """What the program has logged so far."""
    with open(p.log, encoding="utf-8", errors="replace") as f:
        return f.read()


def search_windows(*args):
    """xdotool search's answer. The search walks the whole window tree and
    gives up, answering nothing, with an X error (BadWindow) when a window
    it passes is destroyed meanwhile, as a program's short-lived windows
    are (a page's, while a new site list replaces the sites): such a search
    is made again."""
    for _ in range(50):
        result = subprocess.run(["xdotool", "search"] + list(args), capture_output=True, text=True)
        if "X Error" not in result.stderr:
            break
        time.sleep(0.02)
    return result.stdout.split()


def windows_of(pid, name="Tab Carousel"):
    return search_windows("--all", "--onlyvisible", "--pid", str(pid), "--name", name)


def all_windows(pid):
    """Every visible top-level window of the process, whatever its title."""
    return search_windows("--all", "--onlyvisible", "--pid", str(pid))


def managed(window):
    """Whether the window manager has taken the window in (it set the frame's extents)."""
    return "=" in run("xprop", "-id", window, "_NET_FRAME_EXTENTS")


def opaque(window):
    """Whether the window has faded in: no opacity of its own left, or a whole one."""
    text = run("xprop", "-id", window, "_NET_WM_WINDOW_OPACITY")
    return "=" not in text or text.split("=")[1].strip() == "4294967295"


def geometry(window):
    """The window's place and size inside its frame."""
    text = run("xdotool", "getwindowgeometry", "--shell", window)
    values = dict(line.split("=") for line in text.split())
    return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))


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


class ProgramCase(unittest.TestCase):
    """Each test: a fresh home, the program started in it, and what the test
    served and started ended after it."""

    # Time a program is given to end after a signal, where how soon it ends
    # is not what the test is about: a busy machine may be slow.
    ENDING = 30

    def setUp(self):
        self.home = Home()
        self.homes = [self.home]
        self.processes = []
        self.servers = []

    def tearDown(self):
        for p in self.processes:
            if p.poll() is None:
                p.kill()
                p.wait()
        for server in self.servers:
            server.stop()
        for home in self.homes:
            home.cleanup()

    def new_home(self, runtime=True):
        home = Home(runtime)
        self.homes.append(home)
        return home

    @property
    def bus(self):
        return Bus(self.home.env)

    def serve(self, pages, port=0):
        server = Pages(pages, port)
        self.servers.append(server)
        return server

    def launch(self, settings=None, args=(), env=None, home=None, binary=BINARY, prefix=()):
        """The program started, without waiting for its window."""
        home = home or self.home
        if settings is not None:
            home.write_settings(settings)
        forget_ended_accessibility_bus()
        p = home.launch(args, binary, env, prefix)
        self.processes.append(p)
        return p

    def start(self, settings=None, args=(), env=None, home=None, binary=BINARY, prefix=()):
        """The program started; returns once its main window is on screen."""
        p = self.launch(settings, args, env, home, binary, prefix)
        found = wait_for(lambda: windows_of(p.pid) or p.poll() is not None, 60)
        self.assertTrue(found, "no main window")
        self.assertIsNone(p.poll(), "the program ended at start:\n" + log_of(p)[-2000:])
        self.window = found[0]
        self.assertTrue(wait_for(lambda: self.settled(self.window), 20), "the window was not taken in")
        return p

    def settled(self, window):
        """Whether a new main window is ready for input; without a window manager, once shown."""
        return True

    def end(self, p, sig=signal.SIGTERM, code=0, seconds=None):
        """Sends a signal; the program must end with `code`. Within `seconds`
        of the signal where the test is about how soon it ends."""
        sent = time.time()
        p.send_signal(sig)
        limit = self.ENDING if seconds is None else seconds
        try:
            result = p.wait(timeout=limit + 5)
        except subprocess.TimeoutExpired:
            self.fail("still running %.0f s after %s" % (time.time() - sent, signal.Signals(sig).name))
        if seconds is not None:
            self.assertLess(time.time() - sent, seconds + 1, "ended too late")
        self.assertEqual(result, code, log_of(p)[-2000:])

    def log_of(self, p):
        return log_of(p)

    def wait_log(self, p, text, seconds=30):
        """Waits for a line of the program's log; true when it came."""
        return wait_for(lambda: text in log_of(p), seconds)

    # The accessibility tree -------------------------------------------------

    def accessibles(self, p, role=None, name=None, showing=False, panes=False, root=None):
        """Widgets of the program, as (name, node), by role (one pyatspi.ROLE_* or a
        tuple) and name. Roles are compared as constants: their names differ
        between versions of AT-SPI ("push button" became "button"). Scroll
        panes are left out unless `panes` is set: the pages' trees below them
        live in other processes. From `root` when given, else the program."""
        if isinstance(role, str) or (isinstance(role, tuple) and any(isinstance(r, str) for r in role)):
            raise TypeError("a role is a pyatspi.ROLE_* constant, not a name: %r" % (role,))
        roles = role if isinstance(role, tuple) else (role,)
        stop = PAGE_ROLES[:2] if panes else PAGE_ROLES

        def wanted(node):
            return ((role is None or node.getRole() in roles) and (name is None or node.name == name) and
                    (not showing or node.getState().contains(pyatspi.STATE_SHOWING)))

        found = []
        for top in [root] if root is not None else self.applications(p):
            walk_tree(top, wanted, stop, found)
        return [(node.name, node) for node in found]

    @staticmethod
    def applications(p):
        found = []
        for app in pyatspi.Registry.getDesktop(0):
            try:
                if app is not None and app.get_process_id() == p.pid:
                    found.append(app)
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
            x, y, w, h = self.extents(self.find(p, MENU_ROLES, item))
            if i < len(path) - 1:
                xdotool("mousemove", x + w // 2, y + h // 2)  # a submenu opens under the pointer
            else:
                click(x + w // 2, y + h // 2)

    @staticmethod
    def selected(node):
        return node.getState().contains(pyatspi.STATE_SELECTED)


class ProgramTest(ProgramCase):
    """ProgramCase under a window manager."""

    wm = None

    @classmethod
    def setUpClass(cls):
        cls.wm = WindowManager()
        cls.wm.start()

    @classmethod
    def tearDownClass(cls):
        cls.wm.stop()

    def settled(self, window):
        return managed(window)
