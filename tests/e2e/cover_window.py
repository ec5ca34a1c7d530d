#!/usr/bin/python3
"""A plain magenta window kept above the others at X Y WIDTH HEIGHT, as a
dialog or another program on top of the display would be."""
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402

x, y, width, height = (int(v) for v in sys.argv[1:5])
window = Gtk.Window(title="cover")
window.set_decorated(False)
window.set_keep_above(True)
window.set_default_size(width, height)
window.move(x, y)
area = Gtk.DrawingArea()
area.connect("draw", lambda widget, cr: (cr.set_source_rgb(1, 0, 1), cr.paint()))
window.add(area)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
