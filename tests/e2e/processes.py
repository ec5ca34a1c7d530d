"""The processes an end-to-end test looks at, read from /proc: the program's
own tree (its web processes among it), and processes found by the home they
carry where a compositor or xinit started them outside the test's tree."""
import os
import signal
import subprocess
import time

WEB_PROCESS = "WebKitWebProces"  # the kernel keeps 15 characters of a name


def _table():
    """Every live process as pid -> (parent pid, name); zombies left out."""
    table = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                line = f.read()
        except OSError:
            continue
        name = line[line.index("(") + 1:line.rindex(")")]
        fields = line[line.rindex(")") + 2:].split()
        if fields[0] != "Z":
            table[int(entry)] = (int(fields[1]), name)
    return table


def descendants(pid):
    """Every live process below `pid`, as pid -> name."""
    table = _table()
    children = {}
    for child, (parent, _) in table.items():
        children.setdefault(parent, []).append(child)
    found, todo = {}, list(children.get(pid, []))
    while todo:
        child = todo.pop()
        found[child] = table[child][1]
        todo += children.get(child, [])
    return found


def web_processes(pid):
    """The web processes among the program's descendants."""
    return {child for child, name in descendants(pid).items() if name.startswith(WEB_PROCESS)}


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def with_home(home):
    """Every live process whose environment holds HOME=`home`."""
    marker = ("HOME=%s" % home).encode()
    found = []
    for pid in _table():
        try:
            with open("/proc/%d/environ" % pid, "rb") as f:
                if marker in f.read().split(b"\0"):
                    found.append(pid)
        except OSError:
            continue
    return found


def running(binary, among):
    """The processes of `among` that run the file `binary`."""
    path = os.path.realpath(binary)
    found = []
    for pid in among:
        try:
            if os.readlink("/proc/%d/exe" % pid) == path:
                found.append(pid)
        except OSError:
            continue
    return found


def finish(process, seconds=10, terminate=True):
    """Ends a process the test started: asked to end (unless it is ending by
    itself already), killed when it has not after `seconds`."""
    if process.poll() is None and terminate:
        process.terminate()
    try:
        process.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def end_with_home(home, seconds=10):
    """Ends every process whose environment holds HOME=`home`: asked first,
    then killed, each time waiting up to `seconds` for them to go. A
    compositor starts what its config runs outside its own process tree, and
    the home the test gave them all finds them."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for pid in with_home(home):
            try:
                os.kill(pid, sig)
            except OSError:
                pass
        end = time.time() + seconds
        while time.time() < end and [p for p in with_home(home) if alive(p)]:
            time.sleep(0.1)
        if not [p for p in with_home(home) if alive(p)]:
            return
