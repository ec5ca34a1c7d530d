#!/usr/bin/python3
"""Saves a PNG of the whole X display (or of one rectangle of it)."""
import sys

import gi

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk  # noqa: E402


def grab(path, x=0, y=0, width=None, height=None):
    root = Gdk.get_default_root_window()
    width = width or root.get_width()
    height = height or root.get_height()
    pixbuf = Gdk.pixbuf_get_from_window(root, x, y, width, height)
    pixbuf.savev(path, "png", [], [])
    return pixbuf


def region(x, y, width, height):
    """A rectangle of the display as a GdkPixbuf, not saved."""
    root = Gdk.get_default_root_window()
    return Gdk.pixbuf_get_from_window(root, x, y, width, height)


def pixel(x, y):
    """The red, green and blue values of one pixel of the display."""
    root = Gdk.get_default_root_window()
    return tuple(Gdk.pixbuf_get_from_window(root, x, y, 1, 1).get_pixels()[:3])


if __name__ == "__main__":
    grab(sys.argv[1], *[int(v) for v in sys.argv[2:]])
