"""What the HTTP control's end-to-end tests share: a free loopback port, the
program started with [Remote] set and three coloured sites, requests with or
without the token, and pixels read from a PNG."""
import json
import os
import socket
import urllib.error
import urllib.request

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

from desktop import ProgramTest, log_of, wait_for  # noqa: E402

TOKEN = "e2e-token-0123456789abcdef"
# Colours no theme uses, one per site.
COLOURS = {"red": (200, 30, 30), "green": (30, 160, 60), "blue": (40, 60, 200)}


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def page(name):
    r, g, b = COLOURS[name]
    return "<title>%s</title><body style='margin:0;background:rgb(%d,%d,%d)'></body>" % (name.capitalize(), r, g, b)


class Response:
    def __init__(self, status, body, headers):
        self.status, self.body, self.headers = status, body, headers

    def json(self):
        return json.loads(self.body.decode())


def request(port, path, method="GET", token=TOKEN, timeout=10):
    req = urllib.request.Request("http://127.0.0.1:%d%s" % (port, path), method=method)
    if token:
        req.add_header("Authorization", "Bearer " + token)
    try:
        with urllib.request.urlopen(req, timeout=timeout) as answer:
            return Response(answer.status, answer.read(), answer.headers)
    except urllib.error.HTTPError as error:
        return Response(error.code, error.read(), error.headers)


def pixbuf(png):
    loader = GdkPixbuf.PixbufLoader.new_with_type("png")
    loader.write(png)
    loader.close()
    return loader.get_pixbuf()


def pixel(image, x, y):
    """Red, green and blue of one pixel of a GdkPixbuf."""
    data = image.get_pixels()
    at = y * image.get_rowstride() + x * image.get_n_channels()
    return tuple(data[at:at + 3])


def centre(image):
    return pixel(image, image.get_width() // 2, image.get_height() // 2)


def near(colour, wanted, slack=6):
    return colour is not None and all(abs(a - b) <= slack for a, b in zip(colour, wanted))


class RemoteProgram(ProgramTest):
    """The program with the HTTP control on a free loopback port and three
    coloured sites."""

    def start_remote(self, extra="", remote=None, args=(), env=None, answering=None):
        """Starts the program and waits for the control to answer on its port
        (or on `answering`)."""
        self.port = free_port()
        self.pages = self.serve({name: page(name) for name in COLOURS})
        remote = remote if remote is not None else "Listen=127.0.0.1:%d\nToken=%s\n" % (self.port, TOKEN)
        settings = "[Remote]\n%s%s[Sites]\nTitles=Red,Green,Blue\nUrls=%s\n" % (
            remote, extra, ",".join(self.pages.url(name) for name in COLOURS))
        p = self.start(settings, args=args, env=env)
        port = answering or self.port
        self.assertTrue(wait_for(lambda: self.answers(port), 20), "the HTTP control never answered on %d" % port)
        return p

    @staticmethod
    def answers(port):
        try:
            return request(port, "/", token=None, timeout=2).status == 200
        except OSError:
            return False

    def status(self):
        answer = request(self.port, "/api/status")
        self.assertEqual(answer.status, 200, answer.body)
        return answer.json()

    def all_loaded(self, seconds=30):
        self.assertTrue(wait_for(lambda: all(s["state"] == "loaded" for s in self.status()), seconds),
                        self.status())

    def shown(self):
        return [s["site"] for s in self.status() if s["shown"]]

    def log_of(self, p):
        """Ends the program and gives what it logged."""
        p.terminate()
        p.wait(timeout=20)
        return log_of(p)
