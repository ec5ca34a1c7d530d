"""Debian's Chromium, headless, driven through the DevTools protocol on a
pair of pipes (--remote-debugging-pipe: JSON messages ended by a NUL byte),
so that no browser driver needs installing: a page, real pointer and key
input, scripts evaluated in it, the addresses it asked for, and pictures
of it."""
import base64
import json
import os
import shutil
import subprocess
import tempfile
import threading

from desktop import wait_for


class DevToolsError(RuntimeError):
    pass


class Chromium:
    def __init__(self):
        binary = shutil.which("chromium")
        if not binary:
            raise RuntimeError("chromium is not installed: run scripts/setup-deps.sh")
        self.profile = tempfile.mkdtemp(prefix="tc-chromium-")
        to_browser = os.pipe()    # we write, the browser reads as fd 3
        from_browser = os.pipe()  # the browser writes as fd 4, we read
        args = [binary, "--headless", "--remote-debugging-pipe", "--user-data-dir=" + self.profile,
                "--no-first-run", "--no-default-browser-check", "--disable-gpu", "--hide-scrollbars",
                "--disable-background-networking", "--disable-extensions", "about:blank"]
        # Its sandbox cannot start as root.
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")

        def pipes_as_3_and_4():
            os.dup2(to_browser[0], 3)
            os.dup2(from_browser[1], 4)

        self.process = subprocess.Popen(args, pass_fds=(3, 4), preexec_fn=pipes_as_3_and_4,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser[0])
        os.close(from_browser[1])
        self.writer = os.fdopen(to_browser[1], "wb", buffering=0)
        self.reader = os.fdopen(from_browser[0], "rb", buffering=0)
        self.next_id = 0
        self.replies = {}
        self.events = []
        self.lock = threading.Condition()
        self.thread = threading.Thread(target=self.receive, daemon=True)
        self.thread.start()
        self.session = None

    def receive(self):
        pending = b""
        while True:
            data = self.reader.read(65536)
            if not data:
                return
            pending += data
            while b"\0" in pending:
                message, pending = pending.split(b"\0", 1)
                value = json.loads(message)
                with self.lock:
                    if "id" in value:
                        self.replies[value["id"]] = value
                    else:
                        self.events.append(value)
                    self.lock.notify_all()

    def send(self, method, params=None, session=True, seconds=30):
        with self.lock:
            self.next_id += 1
            ident = self.next_id
        message = {"id": ident, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        self.writer.write(json.dumps(message).encode() + b"\0")
        with self.lock:
            if not self.lock.wait_for(lambda: ident in self.replies, seconds):
                raise DevToolsError("no answer to %s within %d s" % (method, seconds))
            reply = self.replies.pop(ident)
        if "error" in reply:
            raise DevToolsError("%s: %s" % (method, reply["error"]))
        return reply.get("result", {})

    def open_tab(self, width, height, scale=1, mobile=False):
        target = self.send("Target.createTarget", {"url": "about:blank"}, session=False)["targetId"]
        self.session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True},
                                 session=False)["sessionId"]
        for domain in ("Page", "Runtime", "Network"):
            self.send(domain + ".enable")
        self.size(width, height, scale, mobile)

    def size(self, width, height, scale=1, mobile=False):
        self.send("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": scale, "mobile": mobile})
        self.send("Emulation.setTouchEmulationEnabled", {"enabled": mobile})

    def navigate(self, url):
        self.send("Page.navigate", {"url": url})
        wait_for(lambda: self.evaluate("document.readyState") == "complete", 20)

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True})
        if "exceptionDetails" in result:
            raise DevToolsError("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def click(self, selector):
        """Presses the element's middle with the pointer, as a person does."""
        box = self.evaluate("(() => { const e = document.querySelector(%s); if (!e) return null; "
                            "e.scrollIntoView({block: 'center'}); const r = e.getBoundingClientRect(); "
                            "return [r.x + r.width / 2, r.y + r.height / 2]; })()" % json.dumps(selector))
        if not box:
            raise DevToolsError("nothing on the page matches " + selector)
        for kind in ("mouseMoved", "mousePressed", "mouseReleased"):
            self.send("Input.dispatchMouseEvent", {"type": kind, "x": box[0], "y": box[1], "button": "left",
                                                   "clickCount": 1})

    def type_text(self, text):
        self.send("Input.insertText", {"text": text})

    def press_enter(self):
        for kind in ("keyDown", "keyUp"):
            self.send("Input.dispatchKeyEvent", {"type": kind, "key": "Enter", "code": "Enter",
                                                 "windowsVirtualKeyCode": 13, "text": "\r"})

    def requested(self):
        """Every address the page asked for, in order."""
        with self.lock:
            return [e["params"]["request"]["url"] for e in self.events
                    if e.get("method") == "Network.requestWillBeSent"]

    def save_picture(self, path):
        data = self.send("Page.captureScreenshot", {"format": "png"})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def close(self):
        try:
            self.send("Browser.close", session=False, seconds=5)
        except (DevToolsError, OSError):
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.writer.close()
        shutil.rmtree(self.profile, ignore_errors=True)
