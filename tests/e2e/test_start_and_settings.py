#!/usr/bin/python3
"""End-to-end: what a person sets on screen reaches the disk at once, sites
still waiting to start do what a person asks of them, what the bus and the
log say is true, and no settings folder, runtime folder or page stops or
freezes the program."""
import os
import re
import signal
import socket
import subprocess
import threading
import time
import unittest

import pyatspi
import screenshot
from desktop import Bus, ProgramTest, all_windows, click, holds, record_figure, shot, keys, wait_for, windows_of, xdotool

IFACE = "example.quillon.tabcarousel"


def gdbus(method, *args):
    """A call as gdbus makes it, `method` with its interface."""
    interface, _, name = method.rpartition(".")
    return Bus().call(name, *args, interface=interface)


def sites(urls, titles=None):
    titles = titles or ["S%d" % i for i in range(len(urls))]
    return "[Sites]\nTitles=%s\nUrls=%s\n" % (",".join(titles), ",".join(urls))


def slowly(html, seconds):
    """A page the server answers only after `seconds`."""
    def answer(handler):
        time.sleep(seconds)
        return 200, {"Content-Type": "text/html"}, html.encode()
    return answer


def page(name):
    return "<html><head><title>%s</title></head><body>%s</body></html>" % (name, name)


class StartAndSettings(ProgramTest):

    def all_windows(self, p):
        return all_windows(p.pid)

    # -- what is set on screen -------------------------------------------------

    def test_a_site_added_in_setup_survives_a_power_cut_and_an_address_without_scheme_loads(self):
        server = self.serve({"sales.html": page("Sales"), "one.html": page("One")})
        port = server.server.server_address[1]
        p = self.start(sites([server.url("one.html")], ["One"]))
        self.menu(p, "Setup", "Sites")
        self.assertTrue(wait_for(lambda: windows_of(p.pid, "^Setup$"), 10), "the setup dialog did not open")
        # The keys go to the window with the focus: the dialog's.
        xdotool("windowactivate", "--sync", windows_of(p.pid, "^Setup$")[0])
        x, y, w, h = self.extents(self.find(p, None, "Site list"))

        def highlighted():
            column = screenshot.region(x + 60, y, 1, h)
            pixels, stride = column.get_pixels(), column.get_rowstride()
            return [row for row in range(h) if max(tuple(pixels[row * stride:row * stride + 3])) < 225]

        rows = highlighted()
        self.press(p, pyatspi.ROLE_PUSH_BUTTON, "Add")
        # Into the new (highlighted) row's title cell, then Tab to its address cell.
        dark = wait_for(lambda: highlighted() != rows and highlighted(), 10)
        self.assertTrue(dark, "no highlighted row")
        last = [row for row in dark if row > dark[-1] - 8]  # the last stretch: the new row, below the header
        click(x + 60, y + last[len(last) // 2] - 4)
        shot("grid-new-row-clicked")
        keys("Tab")
        xdotool("type", "--delay", "20", "127.0.0.1:%s/sales.html" % port)
        shot("grid-address-typed")
        self.press(p, pyatspi.ROLE_PUSH_BUTTON, "Ok")
        self.assertTrue(wait_for(lambda: not windows_of(p.pid, "^Setup$"), 10))
        # Written at once: then the power goes, and nothing of the program's end runs.
        self.assertTrue(wait_for(lambda: "Titles=One,New" in self.home.read_settings(), 10), self.home.read_settings())
        p.send_signal(signal.SIGKILL)
        p.wait()
        text = self.home.read_settings()
        self.assertIn("Titles=One,New", text)
        self.assertIn("http://127.0.0.1:%s/sales.html" % port, text)
        p = self.start()
        self.assertTrue(wait_for(lambda: "/sales.html" in server.requests, 20), server.requests)
        self.end(p)

    def test_a_locked_file_is_not_written_and_the_log_says_so(self):
        self.home.write_settings(sites(["about:blank"], ["A"]))
        os.chmod(self.home.settings, 0o444)
        p = self.start(args=("--verbose",))
        self.assertTrue(self.wait_log(p, "A (about:blank): loaded"), self.log_of(p))
        self.end(p)
        log = self.log_of(p)
        self.assertIn("A (about:blank): loaded", log, "debug lines go to standard error")
        self.assertIn("Settings not written: the file is read-only.", log)
        self.assertNotIn("Settings written.", log)

    def test_under_the_c_locale_the_log_reads_in_plain_ascii(self):
        # The engine's words for this address hold a typographic apostrophe.
        p = self.start(sites(["nosuch-scheme://x/"]), env={"LC_ALL": "C", "LANG": "C"})
        self.assertTrue(self.wait_log(p, "load failed"), self.log_of(p))
        self.end(p)
        log = self.log_of(p)
        self.assertIn("load failed", log)
        self.assertNotIn("?t ", log)
        self.assertIn("can't", log)

    # -- sites waiting for their first load --------------------------------------

    def test_refresh_all_while_sites_wait_starts_them_without_a_box(self):
        names = ["w%d.html" % i for i in range(24)]
        # The shown site's page comes at once, the others' take a while: at
        # the click the first has loaded and most still wait their turn to start.
        server = self.serve(dict({n: slowly(page(n), 3) for n in names[1:]}, **{names[0]: page(names[0])}))
        p = self.start(sites([server.url(n) for n in names]))
        self.assertTrue(wait_for(lambda: "'loaded'" in self.bus.prop("Health"), 30), self.bus.prop("Health"))
        # With Ctrl held the Refresh button is Refresh all.
        x, y, w, h = self.extents(self.find(p, pyatspi.ROLE_PUSH_BUTTON, "Refresh", 60))
        xdotool("keydown", "ctrl")
        try:
            self.find(p, pyatspi.ROLE_PUSH_BUTTON, "Refresh all", 30)
            shot("refresh-all-under-pointer")
            before = {n: server.count(n) for n in names}
            click(x + w // 2, y + h // 2)
        finally:
            xdotool("keyup", "ctrl")
        # After the click: the site that had loaded is asked for again, and
        # every site still waiting starts.
        waiting = [n for n in names if before[n] == 0]
        self.assertTrue(waiting, "no site was still waiting at the click")
        self.assertTrue(wait_for(lambda: server.count(names[0]) > before[names[0]] and
                                 all(server.count(n) for n in waiting), 60),
                        "asked for: %s, before the click: %s" % (sorted(server.requests), before))
        self.assertEqual(len(self.all_windows(p)), 1, "a window besides the main one")
        self.end(p)

    def test_a_site_selected_while_it_waits_loads_at_once(self):
        names = ["s%d.html" % i for i in range(30)]
        server = self.serve({n: page(n) for n in names})
        p = self.start(sites([server.url(n) for n in names]))
        self.assertEqual(gdbus(IFACE + ".Select", "29").returncode, 0)
        # Its web process starts at once, ahead of the sites still waiting.
        self.assertTrue(wait_for(lambda: "/s29.html" in server.requests, 20),
                        "the selected site was not asked for: %s" % server.requests)
        # Its turn would come last of thirty; sites whose processes were
        # already starting may still come first.
        self.assertLess(server.requests.index("/s29.html"), 15, "it waited for its turn: %s" % server.requests)
        self.end(p)

    def test_with_every_other_site_down_cycling_keeps_the_healthy_one_in_view(self):
        server = self.serve({"up.html": page("Up")})
        # A port nothing listens on: connection refused.
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        closed = probe.getsockname()[1]
        probe.close()
        down = ["http://127.0.0.1:%d/down%d.html" % (closed, i) for i in range(5)]
        p = self.start(sites(down[:2] + [server.url("up.html")] + down[2:]) +
                       "[Settings]\nTimerCycleEnabled=1\nTimerCycleInterval=1\nPauseSeconds=0\n")
        health = lambda: gdbus("org.freedesktop.DBus.Properties.Get", IFACE, "Health").stdout
        # Every site down has failed once.
        self.assertTrue(wait_for(lambda: len([n for n in re.findall(r"(\d+)\)", health()) if int(n) > 0]) == 5, 30),
                        health())
        self.assertEqual(gdbus(IFACE + ".Select", "2").returncode, 0)
        shown = set()
        end = time.time() + 6
        while time.time() < end:
            shown.add(gdbus("org.freedesktop.DBus.Properties.Get", IFACE, "Current").stdout.strip())
            time.sleep(0.25)
        self.assertEqual(shown, {"(<2>,)"}, "sites shown while cycling")
        self.end(p)

    # -- what the bus says --------------------------------------------------------

    def test_each_change_of_a_property_is_told_once_with_its_new_value(self):
        moving = ("<title>Alpha</title><script>setTimeout(function() { history.replaceState(null, '', '?moved');"
                  " document.title = 'Alpha moved'; fetch('/moved'); }, 6000);</script>")
        server = self.serve({"a.html": page("First"), "b.html": moving})
        # The site called "New" is not shown at start: it takes its page's
        # name when it is first shown, after the monitor has begun.
        p = self.start(sites([server.url("a.html"), server.url("b.html")], ["First", "New"]))
        monitor = subprocess.Popen(["gdbus", "monitor", "--session", "--dest", "example.quillon.tabcarousel"],
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        lines = []
        threading.Thread(target=lambda: [lines.append(l) for l in monitor.stdout], daemon=True).start()
        try:
            self.assertTrue(wait_for(lambda: lines, 20), "the monitor did not start")  # it names what it watches
            # The site named "New" is shown (a change of Current) and takes
            # its page's title and address.
            self.assertTrue(wait_for(lambda: "/b.html" in server.requests, 20))
            self.assertEqual(gdbus(IFACE + ".Select", "1").returncode, 0)
            self.assertTrue(wait_for(lambda: any("'Current'" in l and "<1>" in l for l in lines), 10), lines)
            self.assertTrue(wait_for(lambda: any("'Sites'" in l and "Alpha" in l for l in lines), 10), lines)
            # The page moves on (six seconds after it loaded); the tab menu takes its address over.
            self.assertTrue(wait_for(lambda: "/moved" in server.requests, 30), server.requests)
            before = len([l for l in lines if "'Sites'" in l])
            tab = self.find(p, pyatspi.ROLE_PAGE_TAB, "Alpha")
            x, y, w, h = self.extents(tab)
            xdotool("mousemove", x + w // 2, y + h // 2)
            xdotool("click", 3)
            mx, my, mw, mh = self.extents(self.find(p, pyatspi.ROLE_MENU_ITEM, "Update site address from actual page"))
            click(mx + mw // 2, my + mh // 2)
            told = lambda: [l for l in lines if "'Sites'" in l]  # noqa: E731
            self.assertTrue(wait_for(lambda: "b.html?moved" in told()[-1], 20), told())
            self.assertTrue(holds(lambda: len(told()) == before + 1, 1.5), told())  # and told once
        finally:
            monitor.terminate()
        told = [l for l in lines if "'Sites'" in l]
        self.assertIn("b.html?moved", told[-1])
        self.assertEqual(len(told) - before, 1, "the take-over was told %d times: %s" % (len(told) - before, told))
        # Each value told once: no two notices in a row alike.
        changes = [l.split("PropertiesChanged", 1)[-1] for l in lines if "PropertiesChanged" in l]
        for a, b in zip(changes, changes[1:]):
            self.assertNotEqual(a, b, "the same value told twice")
        self.end(p)

    # -- folders and environments that would have stopped the program ------------

    def test_an_unreadable_settings_folder_gives_the_window_with_defaults_and_no_box(self):
        config = os.path.join(self.home.root, ".config")

        def quillon_is_a_file():
            os.makedirs(config, exist_ok=True)
            open(os.path.join(config, "Quillon"), "w").close()

        def settings_is_a_folder():
            os.makedirs(self.home.settings)

        def links_in_a_loop():
            os.makedirs(os.path.dirname(self.home.settings))
            os.symlink("other.conf", self.home.settings)
            os.symlink("TabCarousel.conf", os.path.join(os.path.dirname(self.home.settings), "other.conf"))

        for make in (quillon_is_a_file, settings_is_a_folder, links_in_a_loop):
            with self.subTest(make.__name__):
                if os.path.exists(config):
                    subprocess.run(["rm", "-rf", config])
                make()
                p = self.start()
                self.assertTrue(self.wait_log(p, "Error reading settings file"), self.log_of(p))
                self.assertTrue(holds(lambda: len(self.all_windows(p)) == 1, 1), "a box besides the main window")
                self.end(p)
                log = self.log_of(p)
                self.assertIn("Error reading settings file", log)
                self.assertNotIn("Settings written.", log)
                self.assertIn("Settings not written", log)

    def test_a_runtime_folder_the_sandbox_cannot_use_runs_the_pages_without_it(self):
        server = self.serve({"r.html": page("R")})
        afile = os.path.join(self.home.root, "afile")
        open(afile, "w").close()
        long = os.path.join(self.home.root, "r" * (130 - len(self.home.root)))
        os.mkdir(long, 0o700)
        for runtime in (afile, long):
            with self.subTest(runtime=len(runtime)):
                server.requests.clear()
                p = self.start(sites([server.url("r.html")]), env={"XDG_RUNTIME_DIR": runtime})
                self.assertTrue(wait_for(lambda: "/r.html" in server.requests, 20), "the page was not asked for")
                self.assertTrue(self.wait_log(p, "Web pages run without the engine's sandbox"), self.log_of(p))
                self.end(p)
                self.assertIn("Web pages run without the engine's sandbox", self.log_of(p))

    def test_a_page_over_the_memory_limit_with_a_huge_address_is_ended_and_the_window_answers(self):
        hostile = ("<title>Big</title><script>history.replaceState(null, '', '?' + 'a'.repeat(300000) + '@x');"
                   "var keep = []; function grow() { for (var i = 0; i < 8; ++i) keep.push(new Array(1 << 20).fill(i));"
                   " setTimeout(grow, 20); } setTimeout(grow, 500);</script>")
        server = self.serve({"big.html": hostile, "calm.html": page("Calm")})
        p = self.start(sites([server.url("calm.html"), server.url("big.html")]) +
                       "[Settings]\nWebProcessMemoryLimit=300\n")
        self.assertTrue(wait_for(lambda: "/big.html" in server.requests and "/calm.html" in server.requests, 20))
        worst = 0.0
        ended = False
        end = time.time() + 40
        while time.time() < end and not ended:
            sent = time.time()
            answer = gdbus("org.freedesktop.DBus.Properties.Get", IFACE, "Health")
            worst = max(worst, time.time() - sent)
            self.assertEqual(answer.returncode, 0, answer.stderr)
            ended = any(int(n) > 0 for n in re.findall(r"(\d+)\)", answer.stdout))  # a site has failed
            time.sleep(0.05)
        self.end(p)
        log = self.log_of(p)
        self.assertIn("over the memory limit", log)
        # How fast it answers is a figure for bench/figures.py; here it answers at all.
        record_figure("WorstBusAnswerSeconds", worst)
        self.assertLess(worst, 10, "the window stopped answering for %.2f s" % worst)
        self.assertTrue(all(len(line) < 20000 for line in log.splitlines()), "a log line of a page's making")


if __name__ == "__main__":
    unittest.main(verbosity=2)
