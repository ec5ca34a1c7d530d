#!/usr/bin/python3
"""A plain magenta window kept above the others at X Y WIDTH HEIGHT, as a
dialog or another program on top of the display would be."""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

x, y, width, height = (int(v) for v in sys.argv[1:5])
window = Gtk.Window(title="cover")
window.set_decorated(False)
window.set_keep_above(True)
window.set_default_size(width, height)
window.move(x, y)
# A style sheet paints it: drawing by hand would need cairo's Python binding.
style = Gtk.CssProvider()
style.load_from_data(b"window { background: #ff00ff; }")
Gtk.StyleContext.add_provider_for_screen(Gdk.Screen.get_default(), style, Gtk.STYLE_PROVIDER_PRIORITY_USER)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
