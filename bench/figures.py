#!/usr/bin/python3
"""The speed figures that tests only bound generously: how soon a page over
the memory limit is ended, how fast a page in a background tab keeps running,
how much processor time an open About box takes while idle, and how long the
window leaves the control bus waiting while a page grows. Each comes from the
test that checks the behaviour, run alone here, and goes into a table
(bench/figures.md) with the machine's load while it ran.

Run through `make bench`; it needs a display and a session bus."""
import argparse
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# (test binary, test, property it records, what the figure is, unit)
GUI_FIGURES = [
    ("gui_recovery", "Recovery.APageIsEndedWithinSecondsOfPassingTheMemoryLimit", "SecondsFromLimitToEnd",
     "a page over the memory limit ended after", "s"),
    ("gui_webkit", "Engine.ABackgroundPageKeepsRunningAtFullRate", "BackgroundTicksPerSecond",
     "a background page's 10 Hz timer ran at", "ticks/s"),
    ("gui_about", "About.AnOpenAboutBoxCostsNoProcessorTimeWhileIdle", "ProcessorSecondsInAOneSecondWait",
     "processor time of an About box open for 1 s", "s"),
]
E2E_FIGURE = ("test_start_and_settings.py",
              "StartAndSettings.test_a_page_over_the_memory_limit_with_a_huge_address_is_ended_and_the_window_answers",
              "WorstBusAnswerSeconds", "longest wait for the control bus while a page grew past the limit", "s")


def gui_figure(build, binary, test, name):
    with tempfile.TemporaryDirectory() as folder:
        output = os.path.join(folder, "out.json")
        run = subprocess.run([os.path.join(build, "tests", binary), "--gtest_filter=" + test,
                              "--gtest_output=json:" + output], capture_output=True, text=True, timeout=600)
        if run.returncode != 0 or not os.path.exists(output):
            return None, run.stdout[-2000:] + run.stderr[-2000:]
        with open(output) as f:
            report = json.load(f)
    for suite in report.get("testsuites", []):
        for case in suite.get("testsuite", []):
            if name in case:
                return float(case[name]), ""
    return None, "the test recorded no %s" % name


def e2e_figure(build, script, test, name):
    with tempfile.TemporaryDirectory() as folder:
        figures = os.path.join(folder, "figures.json")
        env = dict(os.environ, TC_BINARY=os.path.join(build, "tabcarousel"), TC_FIGURES=figures)
        run = subprocess.run(["dbus-run-session", "--", sys.executable, os.path.join(ROOT, "tests", "e2e", script),
                              test], capture_output=True, text=True, env=env, timeout=600)
        if run.returncode != 0 or not os.path.exists(figures):
            return None, run.stderr[-3000:]
        with open(figures) as f:
            return float(json.load(f)[name]), ""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--markdown", default=os.path.join(HERE, "figures.md"))
    args = parser.parse_args()
    rows, failed = [], False
    for binary, test, name, what, unit in GUI_FIGURES:
        value, why = gui_figure(args.build, binary, test, name)
        rows.append((what, value, unit, os.getloadavg()[0]))
        failed = failed or value is None
        if value is None:
            print("%s: no figure\n%s" % (test, why), file=sys.stderr)
    script, test, name, what, unit = E2E_FIGURE
    value, why = e2e_figure(args.build, script, test, name)
    rows.append((what, value, unit, os.getloadavg()[0]))
    if value is None:
        failed = True
        print("%s: no figure\n%s" % (test, why), file=sys.stderr)
    lines = ["# Speed figures", "", "What the tests bound generously, measured here (`make bench`).", "",
             "| figure | value | load (1 min) |", "| --- | --- | --- |"]
    lines += ["| %s | %s | %.1f |" % (what, "–" if value is None else "%.3g %s" % (value, unit), load)
              for what, value, unit, load in rows]
    with open(args.markdown, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("\n".join(lines))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
