"""The program's control interface on the session bus, through gdbus as an
operator's script would use it."""
import re
import subprocess

NAME = "example.quillon.tabcarousel"
PATH = "/example/quillon/tabcarousel"
PROPERTIES = "org.freedesktop.DBus.Properties"


class Bus:
    def __init__(self, env=None):
        self.env = env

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
