#!/usr/bin/python3
"""End-to-end tests of the files the real program keeps: its settings file
(as people write it, as earlier versions wrote it, with lines it cannot read,
locked, linked into place, written by two copies at once) and the folder of
its single-instance lock."""
import os
import shutil
import signal
import stat
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import BINARY, ProgramCase, windows_of  # noqa: E402

LOCKED_LINE = "is read-only; changes made in this run are not saved."
BAD_LINE = "held lines that could not be read; it is kept as it was in"

# A settings file as the earlier version wrote it: a list whose first entry is
# quoted was put in one more pair of quotes, with \" inside.
EARLIER = (b'[Settings]\nViewMode=2\nProgressBar=2\nAddressBar=1\nHintProgressBar=1\nHintBrowserSelection=1\n'
           b'TimerRefreshEnabled=0\nTimerCycleEnabled=0\nTimerRefreshInterval=120\nTimerCycleInterval=10\n'
           b'WebProcessMemoryLimit=1024\n[Sites]\n'
           b'Titles="\\"\\"\\"My site\\"\\"\\",\\"a,b\\",\\" lead\\",back\\\\slash,'
           b'\\"Gr\xc3\xbc\xc3\x9fe \xe2\x98\x83\\",,\\"tab\\there\\""\n'
           b'Urls="\\"about:blank#a,b\\",about:blank,about:blank,about:blank#x\\\\y,about:blank,about:blank,'
           b'about:blank"\n')


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


class Files(ProgramCase):
    def fresh_home(self, runtime=True):
        home = self.new_home(runtime)
        os.makedirs(home.folder)
        return home

    def start(self, home, binary=BINARY):
        return super().start(home=home, binary=binary)

    def end(self, *processes):
        """SIGTERM to every process at once; each must end with exit code 0."""
        for p in processes:
            p.send_signal(signal.SIGTERM)
        for p in processes:
            self.assertEqual(p.wait(timeout=self.ENDING), 0, self.log_of(p))

    def settings_lines(self, home, *names):
        with open(home.settings, encoding="utf-8") as f:
            lines = f.read().splitlines()
        return [line for line in lines if line.split("=", 1)[0] in names]

    def test_a_file_of_the_earlier_version_reads_the_same_and_is_written_plain(self):
        home = self.fresh_home()
        with open(home.settings, "wb") as f:
            f.write(EARLIER)
        self.end(self.start(home))
        self.assertEqual(self.settings_lines(home, "Titles", "Urls"), [
            'Titles="""My site""","a,b"," lead",back\\\\slash,"Grüße ☃",,"tab\there"',
            'Urls="about:blank#a,b",about:blank,about:blank,about:blank#x\\\\y,about:blank,about:blank,about:blank'])
        self.assertEqual(sorted(os.listdir(home.folder)), ["TabCarousel.conf"])
        self.assertNotIn(BAD_LINE, home.log_text())

    def test_a_hand_written_file_reads_as_written_and_keeps_its_comments(self):
        home = self.fresh_home()
        home.write(home.settings, "# the hall display\n[Sites]\n; sites in the order shown\n"
                                  'Titles = "My site",Other\nUrls=about:blank#1,about:blank#2\n')
        self.end(self.start(home))
        # Read as three sites, a third address would have been added.
        self.assertEqual(self.settings_lines(home, "Titles", "Urls"),
                         ['Titles="My site",Other', "Urls=about:blank#1,about:blank#2"])
        with open(home.settings, encoding="utf-8") as f:
            text = f.read()
        self.assertIn("# the hall display\n", text)
        self.assertIn("#; sites in the order shown\n", text)
        self.assertEqual(sorted(os.listdir(home.folder)), ["TabCarousel.conf"])
        self.assertNotIn(BAD_LINE, home.log_text())

    def test_lines_that_cannot_be_read_are_left_out_and_the_file_kept_as_bad(self):
        home = self.fresh_home()
        damaged = b"[Sites]\nTitles=One,Two\nthis is no setting\nUrls=about:blank#1,about:blank#2\n[Forms\nfrmMainTop=x\n"
        with open(home.settings, "wb") as f:
            f.write(damaged)
        self.end(self.start(home))
        self.assertEqual(read_bytes(home.settings + ".bad"), damaged)
        self.assertEqual(self.settings_lines(home, "Titles", "Urls"),
                         ["Titles=One,Two", "Urls=about:blank#1,about:blank#2"])
        self.assertNotIn("this is no setting", read_bytes(home.settings).decode())
        self.assertEqual(sorted(os.listdir(home.folder)), ["TabCarousel.conf", "TabCarousel.conf.bad"])
        self.assertEqual(home.log_text().count(BAD_LINE), 1, home.log_text())
        self.assertIn("The settings file %s %s %s.bad." % (home.settings, BAD_LINE, home.settings), home.log_text())

        # The file written then reads whole: no second copy, no second line.
        os.unlink(home.settings + ".bad")
        self.end(self.start(home))
        self.assertEqual(sorted(os.listdir(home.folder)), ["TabCarousel.conf"])
        self.assertEqual(home.log_text().count(BAD_LINE), 1, home.log_text())

    def test_a_read_only_settings_file_is_a_locked_configuration(self):
        # As root too, which may write any file: the owner's write bit decides.
        home = self.fresh_home()
        home.write(home.settings, "[Sites]\nTitles=One,Two\nUrls=about:blank,about:blank\n")
        os.chmod(home.settings, 0o444)
        before = read_bytes(home.settings)
        p = self.start(home)
        self.end(p)
        self.assertEqual(read_bytes(home.settings), before)
        self.assertEqual(stat.S_IMODE(os.stat(home.settings).st_mode), 0o444)
        self.assertEqual(sorted(os.listdir(home.folder)), ["TabCarousel.conf"])
        self.assertEqual(home.log_text().count(LOCKED_LINE), 1, home.log_text())

    def test_a_linked_settings_file_stays_a_link_and_its_file_takes_the_values(self):
        home = self.fresh_home()
        target = os.path.join(home.root, "dotfiles", "tabcarousel.conf")
        home.write(target, "[Sites]\nTitles=One\nUrls=about:blank\n")
        os.symlink("../../dotfiles/tabcarousel.conf", home.settings)
        p = self.start(home)
        self.end(p)
        self.assertTrue(os.path.islink(home.settings))
        self.assertEqual(os.readlink(home.settings), "../../dotfiles/tabcarousel.conf")
        with open(target) as f:
            text = f.read()
        for line in ["Titles=One", "Urls=about:blank", "frmMainTop=", "frmMainLeft=", "frmMainWidth=",
                     "frmMainHeight=", "ViewMode=2"]:
            self.assertIn(line, text)
        self.assertEqual(stat.S_IMODE(os.stat(target).st_mode), 0o600)
        self.assertEqual(sorted(os.listdir(home.folder)), ["TabCarousel.conf"])
        self.assertEqual(sorted(os.listdir(os.path.dirname(target))), ["tabcarousel.conf"])

    def test_two_copies_ended_together_leave_one_whole_file(self):
        # A large section the program keeps as it is makes each write long
        # enough for the two to overlap.
        notes = "".join("Note%d=%s\n" % (i, "n" * 4000) for i in range(1000))
        home = self.fresh_home()
        copy = os.path.join(home.root, "copy", "tabcarousel")
        os.makedirs(os.path.dirname(copy))
        shutil.copy2(BINARY, copy)
        for round in range(3):
            home.write(home.settings, "[Sites]\nTitles=One,Two\nUrls=about:blank,about:blank\n[Notes]\n" + notes)
            first = self.start(home)
            second = self.start(home, copy)
            self.end(first, second)
            with open(home.settings) as f:
                text = f.read()
            self.assertIn("Titles=One,Two\n", text, "round %d" % round)
            self.assertIn("ViewMode=2\n", text, "round %d" % round)
            self.assertIn("frmMainTop=", text, "round %d" % round)
            self.assertTrue(text.endswith("\n"), "round %d" % round)
            self.assertIn("[Notes]\n" + notes, text, "round %d" % round)
            self.assertEqual(sorted(os.listdir(home.folder)), ["TabCarousel.conf"], "round %d" % round)

    def test_a_settings_write_that_fails_at_a_signal_keeps_the_old_file_and_says_why(self):
        # The folder replaced by a file while the program runs: a write that
        # fails for root too. Nobody is there to read a box: exit code 1.
        home = self.fresh_home()
        home.write(home.settings, "[Settings]\nViewMode=4\n")
        p = self.start(home)
        moved = home.folder + ".moved"
        os.rename(home.folder, moved)
        home.write(home.folder, "not a folder")
        p.send_signal(signal.SIGTERM)
        self.assertEqual(p.wait(timeout=30), 1)
        self.assertEqual(read_bytes(os.path.join(moved, "TabCarousel.conf")), b"[Settings]\nViewMode=4\n")
        self.assertEqual(os.listdir(moved), ["TabCarousel.conf"])
        self.assertIn("Settings could not be saved to %s: Not a directory." % home.settings, home.log_text())

    def second_start_activates_the_first(self, home):
        first = self.start(home)
        second = self.launch(home=home)
        self.assertEqual(second.wait(timeout=self.ENDING), 0, self.log_of(second))
        self.assertEqual(len(windows_of(first.pid)), 1)
        self.assertEqual(windows_of(second.pid), [], "the second start showed a window")
        self.assertIsNone(first.poll())
        return first

    def test_without_a_runtime_folder_the_lock_lives_in_the_users_own_cache(self):
        # Never in a folder all users share (/tmp), where another user could make it first.
        shared = "/tmp/tabcarousel-%d" % os.getuid()
        there = os.path.lexists(shared)
        home = self.fresh_home(runtime=False)
        first = self.second_start_activates_the_first(home)
        run = os.path.join(home.root, ".cache", "tabcarousel", "run")
        self.assertTrue(os.listdir(run), "nothing in %s while the program runs" % run)
        self.assertEqual(stat.S_IMODE(os.stat(run).st_mode), 0o700)
        self.end(first)
        self.assertEqual(os.path.lexists(shared), there, shared)

    def test_an_unfit_lock_folder_in_the_cache_is_passed_over(self):
        for unfit in ["open to others", "a link"]:
            home = self.fresh_home(runtime=False)
            parent = os.path.join(home.root, ".cache", "tabcarousel")
            os.makedirs(parent, 0o700)
            run = os.path.join(parent, "run")
            if unfit == "a link":
                elsewhere = os.path.join(home.root, "elsewhere")
                os.mkdir(elsewhere, 0o700)
                os.symlink(elsewhere, run)
            else:
                os.mkdir(run)
                os.chmod(run, 0o755)
            with self.subTest(unfit):
                self.end(self.second_start_activates_the_first(home))
                refused = os.path.join(home.root, "elsewhere") if unfit == "a link" else run
                self.assertEqual(os.listdir(refused), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
