"""The program's control interface on the session bus, through gdbus as an
operator's script would use it."""
import re
import subprocess
import threading

NAME = "example.quillon.tabcarousel"
PATH = "/example/quillon/tabcarousel"
PROPERTIES = "org.freedesktop.DBus.Properties"


class Bus:
    def __init__(self, env=None):
        self.env = env

    def monitor(self):
        """`gdbus monitor` on the program's name, started now; stop() it when done."""
        return Monitor(self.env)

    def call(self, method, *args, interface=NAME):
        """A method of the interface; the finished gdbus (returncode, stdout, stderr)."""
        return subprocess.run(["gdbus", "call", "--session", "--dest", NAME, "--object-path", PATH,
                               "--method", interface + "." + method] + [str(a) for a in args],
                              capture_output=True, text=True, env=self.env, timeout=30)

    def prop(self, name):
        """A property as gdbus prints it, empty when the call failed."""
        return self.call("Get", NAME, name, interface=PROPERTIES).stdout

    def set(self, name, value):
        return self.call("Set", NAME, name, value, interface=PROPERTIES)

    def number(self, name):
        found = re.search(r"<(?:u?int\d+ )?(-?\d+)>", self.prop(name))
        return int(found.group(1)) if found else None

    def flag(self, name):
        text = self.prop(name)
        return True if "<true>" in text else False if "<false>" in text else None

    def health_details(self):
        """HealthDetails as (state, last good load, failures, next try, last failure) for each site."""
        text = r"'((?:[^'\\]|\\.)*)'|\"((?:[^\"\\]|\\.)*)\""
        number = r"(?:u?int\d+ )?(\d+)"
        row = r"\((?:%s), %s, %s, %s, (?:%s)\)" % (text, number, number, number, text)
        return [(a or b, int(last), int(failures), int(next_try), c or d)
                for a, b, last, failures, next_try, c, d in re.findall(row, self.prop("HealthDetails"))]

    def site_titles(self):
        return re.findall(r"\('((?:[^'\\]|\\.)*)', '", self.prop("Sites"))


class Monitor:
    """What `gdbus monitor` prints of the program's signals, line by line as
    they come: its name's owner first, then each signal."""

    def __init__(self, env=None):
        self.lines = []
        self.process = subprocess.Popen(["gdbus", "monitor", "--session", "--dest", NAME], env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        for line in self.process.stdout:
            self.lines.append(line.rstrip("\n"))

    def saw(self, text, since=0):
        """Whether a line from the `since`-th on holds `text`."""
        return any(text in line for line in self.lines[since:])

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.reader.join(timeout=10)
        self.process.stdout.close()
