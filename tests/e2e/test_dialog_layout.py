#!/usr/bin/python3
"""End-to-end: the setup dialog's two pages and the About box under a doubled
scale (GDK_SCALE=2) and under a 14 pt interface font, opened and closed with
the real pointer and keys. In each, every widget with a text lies inside the
dialog and inside its parent, overlaps no other, is at least as large as GTK
asks for the same widget with the same text, a label's characters lie inside
the label, and the dialog fits on the screen. TC_SHOTS keeps screenshots."""
import json
import os
import subprocess
import unittest

import pyatspi
from desktop import (MENU_ROLES, ProgramTest, click, frame_of, keys, managed, opaque, role_text, run, shot, wait_for,
                     windows_of)

SITES = "[Sites]\nTitles=One,Two,Three\nUrls=about:blank,about:blank,about:blank\n"

# name, environment, scale, interface font
CONDITIONS = (
    ("scale2", {"GDK_SCALE": "2"}, 2, None),
    ("font14", {}, 1, "Sans 14"),
)

TEXT_ROLES = (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_LABEL,
              pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_TEXT, pyatspi.ROLE_SPIN_BUTTON)
GTK_KINDS = {pyatspi.ROLE_PUSH_BUTTON: "Button", pyatspi.ROLE_CHECK_BOX: "CheckButton",
             pyatspi.ROLE_RADIO_BUTTON: "RadioButton"}

# Asks GTK, under the program's environment, what size a widget of a kind
# needs for a text: a widget given less than that cuts its text.
MEASURE = """
import json, sys
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
Gtk.init([])
sizes = {}
for kind, text in json.loads(sys.argv[1]):
    widget = getattr(Gtk, kind)(label=text)
    sizes[kind + "|" + text] = [widget.get_preferred_width()[0], widget.get_preferred_height()[0]]
print(json.dumps(sizes))
"""


def inside(inner, outer, slack=0):
    x, y, w, h = inner
    X, Y, W, H = outer
    return x >= X - slack and y >= Y - slack and x + w <= X + W + slack and y + h <= Y + H + slack


def overlap(a, b):
    return max(a[0], b[0]) < min(a[0] + a[2], b[0] + b[2]) and max(a[1], b[1]) < min(a[1] + a[3], b[1] + b[3])


class DialogLayout(ProgramTest):
    def start_under(self, condition):
        name, env, self.scale, font = condition
        config = os.path.join(self.home.root, name)
        if font:
            os.makedirs(os.path.join(config, "gtk-3.0"))
            with open(os.path.join(config, "gtk-3.0", "settings.ini"), "w") as f:
                f.write("[Settings]\ngtk-font-name=%s\n" % font)
        self.home.settings = os.path.join(config, "Quillon", "TabCarousel.conf")
        self.environment = dict(self.home.env, XDG_CONFIG_HOME=config, **env)
        return self.start(SITES, env=dict(env, XDG_CONFIG_HOME=config))

    # The accessibility tree counts in the program's pixels, the pointer in
    # the screen's: GDK_SCALE=2 makes one of the first two of the second.
    def press_node(self, node, move_only=False):
        x, y, w, h = self.extents(node)
        at = (self.scale * (x + w / 2), self.scale * (y + h / 2))
        if move_only:
            run("xdotool", "mousemove", str(int(at[0])), str(int(at[1])))
        else:
            click(*at)

    def choose(self, p, *path):
        self.press_node(self.find(p, pyatspi.ROLE_PUSH_BUTTON, "Menu"))
        for i, item in enumerate(path):
            self.press_node(self.find(p, MENU_ROLES, item), move_only=i < len(path) - 1)

    def dialog(self, p, title):
        self.assertTrue(wait_for(lambda: windows_of(p.pid, "^%s$" % title), 10), "no %s window" % title)
        window = windows_of(p.pid, "^%s$" % title)[0]
        self.assertTrue(wait_for(lambda: managed(window) and opaque(window), 10), "%s not placed and faded in" % title)
        windows = (pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG)
        nodes = wait_for(lambda: [n for _, n in self.accessibles(p, windows, title)], 5)
        self.assertTrue(nodes, "%s is not in the accessibility tree" % title)
        return nodes[0]

    def widgets(self, node, parent_box, found):
        """(role, name, extents, parent's extents, node) of every showing widget with a text."""
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is None or not child.getState().contains(pyatspi.STATE_SHOWING):
                continue
            box = self.extents(child)
            if child.getRole() in TEXT_ROLES and box[2] > 1 and box[3] > 1:
                found.append((child.getRole(), child.name, box, parent_box, child))
            self.widgets(child, box, found)
        return found

    def needed_sizes(self, widgets):
        asked = sorted({(GTK_KINDS[role], name) for role, name, _, _, _ in widgets if role in GTK_KINDS and name})
        env = {k: v for k, v in self.environment.items()}
        out = subprocess.run(["/usr/bin/python3", "-c", MEASURE, json.dumps(asked)], env=env, capture_output=True,
                             text=True, check=True).stdout
        return json.loads(out)

    def check_layout(self, p, title, what, gtk_sizes=True):
        node = self.dialog(p, title)
        window = windows_of(p.pid, "^%s$" % title)[0]
        screen = [int(v) for v in run("xdotool", "getdisplaygeometry").split()]
        x, y, w, h = frame_of(window)
        self.assertTrue(inside((x, y, w, h), (0, 0, screen[0], screen[1])),
                        "%s: the dialog (%d, %d, %d x %d) leaves the screen %s" % (what, x, y, w, h, screen))
        box = self.extents(node)
        widgets = self.widgets(node, box, [])
        self.assertGreater(len(widgets), 5, "%s: too few widgets found" % what)
        for role, name, extents, parent, _ in widgets:
            label = "%s: %s %r %s" % (what, role_text(role), name, extents)
            self.assertTrue(inside(extents, box), label + " leaves the dialog %s" % (box,))
            self.assertTrue(inside(extents, parent), label + " leaves its parent %s" % (parent,))
        for i, (role, name, extents, _, _) in enumerate(widgets):
            for other_role, other_name, other, _, _ in widgets[i + 1:]:
                self.assertFalse(overlap(extents, other), "%s: %s %r %s overlaps %s %r %s" % (
                    what, role_text(role), name, extents, role_text(other_role), other_name, other))
        for role, name, extents, _, node in widgets:
            if role != pyatspi.ROLE_LABEL:
                continue
            try:
                text = node.queryText()
            except NotImplementedError:
                continue  # drawn by the program itself: no characters to ask for
            for i, char in enumerate(text.getText(0, -1)):
                if char.isspace():
                    continue
                char_box = text.getCharacterExtents(i, pyatspi.DESKTOP_COORDS)
                self.assertTrue(inside(tuple(char_box), extents, 1), "%s: %r of label %r is cut: %s outside %s" % (
                    what, char, name, tuple(char_box), extents))
        if gtk_sizes:
            needed = self.needed_sizes(widgets)
            for role, name, extents, _, _ in widgets:
                size = needed.get("%s|%s" % (GTK_KINDS.get(role), name))
                if size:
                    self.assertGreaterEqual(extents[2] + 1, size[0], "%s: %s %r is narrower than its text" % (
                        what, role_text(role), name))
                    self.assertGreaterEqual(extents[3] + 1, size[1], "%s: %s %r is lower than its text" % (
                        what, role_text(role), name))
        shot("layout-%s" % what.replace(" ", "-"))

    def test_dialogs_show_every_text_whole_under_a_larger_scale_or_font(self):
        for condition in CONDITIONS:
            with self.subTest(condition[0]):
                p = self.start_under(condition)
                try:
                    self.open_and_check(p, condition[0])
                finally:
                    if p.poll() is None:
                        p.kill()
                        p.wait()

    def open_and_check(self, p, name):
        self.choose(p, "Setup", "Sites")
        self.check_layout(p, "Setup", "%s setup sites" % name)
        self.press_node(self.find(p, pyatspi.ROLE_PAGE_TAB, "Display"))
        self.find(p, pyatspi.ROLE_CHECK_BOX, "Cycle sites")  # the Display page is shown
        self.check_layout(p, "Setup", "%s setup display" % name)
        self.press_node(self.find(p, pyatspi.ROLE_PUSH_BUTTON, "Cancel"))
        self.assertTrue(wait_for(lambda: not windows_of(p.pid, "^Setup$"), 5), "Cancel left it open")

        self.choose(p, "Info", "About")
        # Its texts have the sizes the box gives them, not the desktop's.
        self.check_layout(p, "About", "%s about" % name, gtk_sizes=False)
        keys("Return")  # the Ok button's key
        self.assertTrue(wait_for(lambda: not windows_of(p.pid, "^About$"), 5), "Enter left it open")
        self.end(p)

if __name__ == "__main__":
    unittest.main(verbosity=2)
