#!/usr/bin/python3
"""End-to-end: the setup dialog as a person uses it, with the real pointer:
Cancel, the site grid's one highlighted row, OK."""
import unittest

import pyatspi

import screenshot
from desktop import ProgramTest, click, frame_of, run, shot, wait_for, windows_of

THREE = "[Sites]\nTitles=One,Two,Three\nUrls=about:blank,about:blank,about:blank\n"


def highlighted(pixel):
    # The theme's selection colour (blue with the focus, grey without) is
    # darker than the cells (white), the grid lines and the header.
    return max(pixel) < 225


def assert_close_box_only(test, window):
    """The window asks for a close box and no minimise or maximise button
    (Motif hints, which every X window manager reads; openbox still offers
    minimising by its own policy, so its allowed actions can show only the
    missing maximise)."""
    hints = run("xprop", "-id", window, "_MOTIF_WM_HINTS")
    test.assertIn("=", hints, "no window manager hints")
    flags, functions = [int(v, 0) for v in hints.split("=")[1].split(",")[:2]]
    test.assertTrue(flags & 1, "the hints say nothing of the window's functions")
    all_, minimise, maximise, close = 1, 8, 16, 32
    test.assertEqual(functions & (all_ | minimise | maximise), 0, hints)
    test.assertTrue(functions & close, hints)
    actions = run("xprop", "-id", window, "_NET_WM_ALLOWED_ACTIONS")
    test.assertIn("_NET_WM_ACTION_CLOSE", actions)
    test.assertNotIn("_NET_WM_ACTION_MAXIMIZE", actions)


class SetupDialog(ProgramTest):
    def open_sites(self, p):
        self.menu(p, "Setup", "Sites")
        self.assertTrue(wait_for(lambda: windows_of(p.pid, "^Setup$"), 10), "the setup dialog did not open")
        self.grid = self.extents(self.find(p, None, "Site list"))

    def highlight_runs(self):
        """(top, height) of every highlighted stretch down the title column."""
        x, y, w, h = self.grid
        column = screenshot.region(x + 120, y, 1, h)
        pixels = column.get_pixels()
        stride = column.get_rowstride()
        runs, start = [], None
        for row in range(h):
            on = highlighted(tuple(pixels[row * stride:row * stride + 3]))
            if on and start is None:
                start = row
            if not on and start is not None:
                runs.append((y + start, row - start))
                start = None
        return [run for run in runs if run[1] >= 8]  # a row, not a stray pixel

    def row_at(self, first, pitch, top):
        return round((top - first) / pitch) + 1

    def test_the_dialog_is_centred_with_a_close_box_only(self):
        p = self.start(THREE + "[Forms]\nfrmSetupLeft=5\nfrmSetupTop=5\n")
        self.open_sites(p)
        dialog = windows_of(p.pid, "^Setup$")[0]
        assert_close_box_only(self, dialog)
        x, y, w, h = frame_of(dialog)
        screen = [int(v) for v in run("xdotool", "getdisplaygeometry").split()]
        self.assertLessEqual(abs(x + w // 2 - screen[0] // 2), 2)
        self.assertLessEqual(abs(y + h // 2 - screen[1] // 2), 2)
        shot("setup-dialog-centred")

    def test_cancel_closes_the_dialog_and_changes_nothing(self):
        p = self.start(THREE)
        self.open_sites(p)
        self.press(p, pyatspi.ROLE_PUSH_BUTTON, "Remove")
        self.press(p, pyatspi.ROLE_PUSH_BUTTON, "Cancel")
        self.assertTrue(wait_for(lambda: not windows_of(p.pid, "^Setup$"), 3), "Cancel left the dialog open")
        self.end(p)
        self.assertIn("Titles=One,Two,Three", self.home.read_settings())

    def test_the_highlighted_row_is_the_one_the_buttons_act_on(self):
        p = self.start(THREE)
        self.open_sites(p)
        runs = self.highlight_runs()
        self.assertEqual(len(runs), 1, "one highlighted row when the dialog opens: %s" % runs)
        first, height = runs[0]
        pitch = height + 1  # a grid line between rows

        def rows():
            return [self.row_at(first, pitch, top) for top, _ in self.highlight_runs()]

        x, y, w, h = self.grid
        click(x + 60, first + 2 * pitch + pitch // 2)  # the row "Three"
        self.assertEqual(wait_for(lambda: rows() == [3] and [3], 3), [3], rows())
        self.press(p, pyatspi.ROLE_PUSH_BUTTON, "Up")
        self.assertEqual(wait_for(lambda: rows() == [2] and [2], 3), [2], "after Up: %s" % rows())
        shot("setup-grid-after-up")
        self.press(p, pyatspi.ROLE_PUSH_BUTTON, "Remove")  # removes "Three", now in row 2
        self.assertEqual(wait_for(lambda: rows() == [2] and [2], 3), [2], "after Remove: %s" % rows())
        self.press(p, pyatspi.ROLE_PUSH_BUTTON, "Add")
        self.assertEqual(wait_for(lambda: rows() == [3] and [3], 3), [3], "after Add: %s" % rows())
        self.press(p, pyatspi.ROLE_PUSH_BUTTON, "Down")  # on the last row: nothing moves
        self.assertEqual(rows(), [3])
        self.press(p, pyatspi.ROLE_PUSH_BUTTON, "Ok")
        self.assertTrue(wait_for(lambda: not windows_of(p.pid, "^Setup$"), 3))
        self.end(p)
        self.assertIn("Titles=One,Two,New", self.home.read_settings())


if __name__ == "__main__":
    unittest.main(verbosity=2)
